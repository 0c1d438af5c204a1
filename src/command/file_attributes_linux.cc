/*
 * One statx call fetches the flags and the mount state together, so isMountRoot only reads the
 * stored answer.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include "command/file_attributes.h"

namespace kelvoma::command {

FileAttributes attributesOf(int fd) {
  struct statx status;
  FileAttributes attributes;
  if (statx(fd, "", AT_EMPTY_PATH, 0, &status) != 0) return attributes;
  // A bit outside the mask is unsupported, so it counts as false.
  const auto reported = status.stx_attributes & status.stx_attributes_mask;
  attributes.immutable = (reported & STATX_ATTR_IMMUTABLE) != 0;
  attributes.appendOnly = (reported & STATX_ATTR_APPEND) != 0;
  attributes.mountRoot = (reported & STATX_ATTR_MOUNT_ROOT) != 0;
  return attributes;
}

// Also false when statx failed or did not report the bit.
bool isMountRoot(const FileAttributes& attributes, const struct stat&, int) {
  return attributes.mountRoot;
}

}  // namespace kelvoma::command
