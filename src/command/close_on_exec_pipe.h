// A pipe whose two ends are closed in the programs the process starts:
// Linux makes it so at once (pipe2); the portable form sets FD_CLOEXEC on
// each end after pipe, which only a start from another thread could see
// open, and kelvoma-command starts programs from one thread only.
#pragma once

namespace kelvoma::command {

/// 0, or -1 with errno set (and no descriptor left open).
int makeCloseOnExecPipe(int ends[2]);

}  // namespace kelvoma::command
