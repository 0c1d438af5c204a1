#include <sys/stat.h>

#include "command/file_attributes.h"

namespace kelvoma::command {

FileAttributes attributesOf(int fd) {
  FileAttributes attributes;
  struct stat status;
  if (fstat(fd, &status) != 0) return attributes;
    // The flags of chflags, where the system has them: the user's and the
    // superuser's kind of each. A system without them reports none.
#if defined(UF_IMMUTABLE) && defined(SF_IMMUTABLE)
  attributes.immutable = (status.st_flags & (UF_IMMUTABLE | SF_IMMUTABLE)) != 0;
#endif
#if defined(UF_APPEND) && defined(SF_APPEND)
  attributes.appendOnly = (status.st_flags & (UF_APPEND | SF_APPEND)) != 0;
#endif
  return attributes;
}

bool isMountRoot(const FileAttributes&, const struct stat& status, int directory) {
  // A file mounted over its name from another file system lives on another
  // device than the directory that holds the name.
  struct stat holder;
  return fstat(directory, &holder) == 0 && holder.st_dev != status.st_dev;
}

}  // namespace kelvoma::command
