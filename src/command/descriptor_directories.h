// The directories by whose entries a process reaches its own open files as
// descriptor numbers (/dev/fd/N everywhere; on Linux also /proc/self/fd/N,
// /proc/thread-self/fd/N and /proc/PID/fd/N with this process's PID).
#pragma once

#include <string>
#include <vector>

namespace kelvoma::command {

/// Each such directory, with its closing separator.
std::vector<std::string> descriptorDirectories();

}  // namespace kelvoma::command
