// Room reserved for a file before it is written over, without changing its
// size: Linux reserves it with fallocate (FALLOC_FL_KEEP_SIZE); POSIX has no
// such call (posix_fallocate grows the file), so the portable form reserves
// nothing and the caller judges the free room instead.
#pragma once

#include <sys/types.h>

namespace kelvoma::command {

/// Reserves the blocks for the first `length` bytes of the file `fd`,
/// keeping its size; 0, or -1 with errno set (EOPNOTSUPP where nothing can
/// be reserved, ENOSPC, EDQUOT or EFBIG where the room is not there).
int reserveBlocks(int fd, off_t length);

}  // namespace kelvoma::command
