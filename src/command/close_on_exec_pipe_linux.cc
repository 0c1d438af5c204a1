/*
 * One pipe2 call creates and flags both ends; its result is returned as is.
 */
#include <fcntl.h>
#include <unistd.h>

#include "command/close_on_exec_pipe.h"

namespace kelvoma::command {

int makeCloseOnExecPipe(int ends[2]) { return pipe2(ends, O_CLOEXEC); }

}  // namespace kelvoma::command
