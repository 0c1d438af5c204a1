// The one write loop of kelvoma-command: every write of the copy's data and
// of the question on the terminal goes through it.
#pragma once

#include <string_view>

namespace kelvoma::command {

/// Writes all of `bytes` to `fd`, again after an interrupted write and,
/// for a descriptor shared in non-blocking mode, once it takes more; false
/// with errno set (ENOSPC for a write that took nothing). It calls only
/// write() and poll(): a signal handler may call it too.
bool writeAll(int fd, std::string_view bytes);

}  // namespace kelvoma::command
