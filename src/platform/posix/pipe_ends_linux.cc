#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/pipe_ends.h"

namespace kelvoma::platform {

// Both ends get their flags as they are made: no start of a program in
// between can inherit them.
int openPipe(int ends[2], int flags) { return ::pipe2(ends, flags); }

}  // namespace kelvoma::platform
