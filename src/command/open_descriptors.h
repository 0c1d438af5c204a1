// The names by which a process reaches its own open files (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N, ...), with the opens that never go through
// such a name (descriptor_link_open.h) and the name under which the system
// knows an open file (open_file_path.h).
#pragma once

#include <optional>
#include <string_view>

#include "command/descriptor_link_open.h"
#include "command/open_file_path.h"

namespace kelvoma::command {

/// The descriptor a name of the process's own open files stands for:
/// /dev/stdin, /dev/stdout, /dev/stderr and N in a directory of
/// descriptor_directories.h (/dev/fd/N, on Linux /proc/self/fd/N, ...).
std::optional<int> descriptorNamed(std::string_view written);

}  // namespace kelvoma::command
