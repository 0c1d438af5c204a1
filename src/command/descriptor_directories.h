// The directories whose entries name the process's own open descriptors by
// number: /dev/fd/ on every system, and on Linux /proc/self/fd/,
// /proc/thread-self/fd/ and /proc/PID/fd/ with the process's own PID, which
// the portable form does not know (a system without /proc has none).
#pragma once

#include <string>
#include <vector>

namespace kelvoma::command {

/// Each directory as a name written with it starts ("/dev/fd/").
std::vector<std::string> descriptorDirectories();

}  // namespace kelvoma::command
