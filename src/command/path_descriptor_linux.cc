/*
 * Opens names with O_PATH, which gives descriptors for lookup and status only.
 */
#include <fcntl.h>

#include "command/path_descriptor.h"

namespace kelvoma::command {

int openDirectoryToSearch(int directory, const char* name) {
  return openat(directory, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int openFileToLookAt(int directory, const char* name) {
  return openat(directory, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

bool writableDescriptorFlags(int flags) {
  // An O_PATH descriptor cannot be written, whatever its access mode bits say.
  return (flags & O_ACCMODE) != O_RDONLY && (flags & O_PATH) == 0;
}

}  // namespace kelvoma::command
