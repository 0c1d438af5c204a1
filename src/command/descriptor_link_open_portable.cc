#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "command/descriptor_link_open.h"
#include "command/link_walk.h"
#include "command/path_descriptor.h"

namespace kelvoma::command {

int openWithoutDescriptorLinks(int directory, const std::string& name, int flags, mode_t mode) {
  Descriptor where;
  std::string entry;
  // O_EXCL makes no file through a link, as O_NOFOLLOW follows none.
  const bool followLast =
      (flags & O_NOFOLLOW) == 0 && (flags & (O_CREAT | O_EXCL)) != (O_CREAT | O_EXCL);
  if (int error = walkLinks(directory, name, followLast, where, entry); error != 0) {
    errno = error;
    return -1;
  }
  // Every link on the way was followed above; one put in the last place
  // since is not.
  const int fd = openat(where.get(), entry.c_str(), flags | O_NOFOLLOW, mode);
  if (fd >= 0 || (errno != ELOOP && errno != EMLINK)) return fd;
  // A link where none may be followed: refused as a name that leads
  // elsewhere (EACCES) where it leads to a file, else a loop of links.
  struct stat status;
  errno = fstatat(where.get(), entry.c_str(), &status, 0) == 0 ? EACCES : ELOOP;
  return -1;
}

LookedAt lookWithoutDescriptorLinks(int directory, const std::string& name) {
  LookedAt looked;
  Descriptor where;
  std::string entry;
  if (int error = walkLinks(directory, name, true, where, entry); error != 0) {
    looked.error = error;
    return looked;
  }
  if (fstatat(where.get(), entry.c_str(), &looked.status, AT_SYMLINK_NOFOLLOW) != 0) {
    looked.error = errno;
    return looked;
  }
  // A regular file is opened to look at it (its flags, its file system);
  // anything else is only looked at, since opening it may act on it.
  if (S_ISREG(looked.status.st_mode)) {
    looked.file = Descriptor(openFileToLookAt(where.get(), entry.c_str()));
    struct stat opened;
    if (looked.file.valid() &&
        (fstat(looked.file.get(), &opened) != 0 || !sameFile(opened, looked.status))) {
      looked.statFailed = true;
    }
  }
  return looked;
}

bool locateOpenFile(const LookedAt& file, int directory, const std::string& name,
                    Descriptor& located, std::string& entry) {
  if (walkLinks(directory, name, true, located, entry) != 0) return false;
  struct stat there;
  return fstatat(located.get(), entry.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(there.st_mode) && sameFile(there, file.status);
}

}  // namespace kelvoma::command
