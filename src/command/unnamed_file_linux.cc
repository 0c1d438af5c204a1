/*
 * Makes files with O_TMPFILE, which vanish with their last descriptor unless linkat names them
 * first.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "command/proc_descriptor_link.h"
#include "command/unnamed_file.h"

namespace kelvoma::command {

Descriptor makeUnnamedFile(int directory, mode_t mode) {
  return Descriptor(openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
}

bool nameUnnamedFile(int fd, int directory, const std::string& as) {
  if (linkat(fd, "", directory, as.c_str(), AT_EMPTY_PATH) == 0) return true;
  // The kernel may refuse to link by descriptor for want of a privilege; the /proc link is then
  // tried. Other errors, such as EEXIST, are final.
  if (errno != ENOENT && errno != EPERM) return false;
  // AT_SYMLINK_FOLLOW links the open file, not the /proc link itself.
  return linkat(AT_FDCWD, descriptorLink(fd).c_str(), directory, as.c_str(), AT_SYMLINK_FOLLOW) ==
         0;
}

Descriptor makeScratchFile(int directory, const char* name) {
  constexpr int kFlags = O_TMPFILE | O_RDWR | O_CLOEXEC;
  return Descriptor(directory == AT_FDCWD ? ::open(name, kFlags, S_IRUSR | S_IWUSR)
                                          : openat(directory, name, kFlags, S_IRUSR | S_IWUSR));
}

}  // namespace kelvoma::command
