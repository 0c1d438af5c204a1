/*
 * Classifies an open descriptor by its file system's type number, checked against a fixed list.
 */
#include <linux/magic.h>
#include <sys/vfs.h>

#include "command/kernel_files.h"

namespace kelvoma::command {

bool onKernelFileSystem(int fd) {
  struct statfs system;
  // False also covers a descriptor that cannot be queried.
  if (fstatfs(fd, &system) != 0) return false;
  // Unsigned, so that a 32-bit signed f_type still matches BPF_FS_MAGIC, whose top bit is set.
  switch (static_cast<unsigned long>(system.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
      return true;
    default:
      return false;
  }
}

}  // namespace kelvoma::command
