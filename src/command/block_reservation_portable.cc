/*
 * Refuses every request with EOPNOTSUPP, without touching the descriptor.
 */
#include <cerrno>

#include "command/block_reservation.h"

namespace kelvoma::command {

int reserveBlocks(int, off_t) {
  errno = EOPNOTSUPP;
  return -1;
}

}  // namespace kelvoma::command
