/*
 * Asks statx about the open descriptor itself and keeps only the attributes reported as supported;
 * a failed call gives 0, so isMountPoint answers false.
 */
#include "command/statx_attributes.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace kelvoma::command {

std::uint64_t attributesOf(int fd) {
  struct statx status;
  if (statx(fd, "", AT_EMPTY_PATH, 0, &status) != 0) return 0;
  return status.stx_attributes & status.stx_attributes_mask;
}

bool isMountPoint(int fd) { return (attributesOf(fd) & STATX_ATTR_MOUNT_ROOT) != 0; }

}  // namespace kelvoma::command
