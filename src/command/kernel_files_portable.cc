#include <sys/mount.h>
#include <sys/param.h>
#include <sys/statvfs.h>

#include <string_view>

#include "command/kernel_files.h"

namespace kelvoma::command {

bool onKernelFileSystem([[maybe_unused]] int fd) {
#ifdef MFSNAMELEN
  // The BSDs and macOS name each file system's type.
  struct statfs system;
  if (fstatfs(fd, &system) != 0) return false;
  const std::string_view type = system.f_fstypename;
  return type == "procfs" || type == "linprocfs" || type == "linsysfs" || type == "kernfs" ||
         type == "fdescfs" || type == "fdesc";
#else
  // A system that names no types: a file system with no blocks at all is one
  // whose files the kernel makes up (Linux's proc, sysfs, debugfs, ...).
  struct statvfs system;
  return fstatvfs(fd, &system) == 0 && system.f_blocks == 0;
#endif
}

}  // namespace kelvoma::command
