#include "command/statx_attributes.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace kelvoma::command {

std::uint64_t attributesOf(int fd) {
  struct statx status;
  if (statx(fd, "", AT_EMPTY_PATH, 0, &status) != 0) return 0;
  return status.stx_attributes & status.stx_attributes_mask;
}

}  // namespace kelvoma::command
