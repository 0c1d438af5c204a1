#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "command/path_descriptor.h"

namespace kelvoma::command {

namespace {

#ifdef O_SEARCH
constexpr int kSearch = O_SEARCH;
#else
// Without O_SEARCH a directory is searched through a descriptor open for
// reading, which one the process may only search cannot give.
constexpr int kSearch = O_RDONLY;
#endif

}  // namespace

int openDirectoryToSearch(int directory, const char* name) {
  return openat(directory, name, kSearch | O_DIRECTORY | O_CLOEXEC);
}

int openFileToLookAt(int directory, const char* name) {
  struct stat status;
  if (fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  // Anything but a regular file may act when it is opened.
  if (!S_ISREG(status.st_mode)) {
    errno = EACCES;
    return -1;
  }
  const int looking = O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;
  int fd = openat(directory, name, O_RDONLY | looking);
  if (fd < 0 && errno == EACCES) fd = openat(directory, name, O_WRONLY | looking);
  return fd;
}

bool writableDescriptorFlags(int flags) { return (flags & O_ACCMODE) != O_RDONLY; }

}  // namespace kelvoma::command
