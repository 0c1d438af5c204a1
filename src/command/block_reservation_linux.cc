/*
 * Passes the request to fallocate from byte 0, leaving its errno for the caller.
 */
#include <fcntl.h>

#include "command/block_reservation.h"

namespace kelvoma::command {

int reserveBlocks(int fd, off_t length) { return fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length); }

}  // namespace kelvoma::command
