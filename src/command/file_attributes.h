// The attributes the kernel reports for a file beside its status (statx):
// immutable, append-only, the root of a mount.
#pragma once

#include <cstdint>

namespace kelvoma::command {

/// The statx attributes of the file open as `fd` (an O_PATH descriptor will
/// do), only those the file system reports; 0 when statx fails.
std::uint64_t attributesOf(int fd);

}  // namespace kelvoma::command
