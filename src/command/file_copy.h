// The copy command on the file system. Both names are found in the manner of
// DOS (name_lookup.h); a regular destination is replaced through a new file
// renamed over it, so that a failure or an interruption leaves the old file or
// the new one, whole, and never a mixture.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvoma::command {

enum class CopyOutcome : std::uint8_t {
  copied,
  sourceNotFound,
  pathNotFound,  ///< the destination's directory does not exist
  invalidPath,   ///< a name too long, a loop of links, a NUL byte
  accessDenied,
  ontoItself,
  diskFull,
  writeProtected,  ///< the destination is on a read-only file system
  readFault,
  writeFault,
};

/// Copies the file `source` to `destination`, or into the current directory
/// when there is none. Both names are taken as the user wrote them.
CopyOutcome copyFile(std::string_view source, std::optional<std::string_view> destination);

}  // namespace kelvoma::command
