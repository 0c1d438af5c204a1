// The name of an open descriptor in Linux's /proc, by which the file it is
// open on can be reached though it has no name. Only the Linux forms of the
// system's calls use it.
#pragma once

#include <string>

namespace kelvoma::command {

/// "/proc/self/fd/N" for the descriptor `fd`.
inline std::string descriptorLink(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace kelvoma::command
