// A pipe made with the flags its ends need: close-on-exec, so that no
// program kelvoma starts inherits an end it was not given, and, where asked,
// reads and writes that do not wait.
#pragma once

namespace kelvoma::platform {

/// Makes a pipe into `ends` (read end, write end), both ends with `flags`,
/// a mix of O_CLOEXEC and O_NONBLOCK. 0, or -1 with errno set and no end
/// left open.
int openPipe(int ends[2], int flags);

}  // namespace kelvoma::platform
