#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "command/no_replace_rename.h"

namespace kelvoma::command {

int renameWithoutReplacing(int directory, const char* from, const char* to) {
  // A second name, then the first one goes: link never takes a name in use.
  if (linkat(directory, from, directory, to, 0) == 0) {
    if (unlinkat(directory, from, 0) == 0) return 0;
    // The temporary name would stay: the new name, which was free, goes again.
    const int error = errno;
    unlinkat(directory, to, 0);
    errno = error;
    return -1;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOTSUP && errno != EMLINK) return -1;
  // A file system without hard links: the name must still be free.
  struct stat status;
  if (fstatat(directory, to, &status, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  if (errno != ENOENT) return -1;
  return renameat(directory, from, directory, to);
}

}  // namespace kelvoma::command
