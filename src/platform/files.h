// The file service: the list file is opened, read in blocks and closed
// through it. Handles are the backend's own; -1 is no handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/error_numbers.h"

namespace kelvoma::platform {

struct OpenResult {
  int handle = -1;
  ErrorNumber error = 0;
};

struct ReadResult {
  std::size_t count = 0;  ///< 0 with no error is the physical end of file
  ErrorNumber error = 0;
  /// Nothing was read because a request of the keyboard watch is pending
  /// (it came before the read or while the read waited for data): the
  /// caller takes the requests, then reads again.
  bool interrupted = false;
};

/// Who besides the user running may change a file or a directory, as sudo
/// and ssh ask of the files they trust.
struct OtherWriters {
  /// The owner's name (its number where it has none) when the owner is a
  /// user other than the one running and other than root; empty otherwise.
  std::string owner;
  /// Users other than the owner may write it: everyone, or a group that is
  /// not the running user's own.
  bool othersMayWrite = false;
  /// A sticky directory: others may add entries but not replace the owner's.
  bool sticky = false;
};

class Files {
 public:
  virtual ~Files() = default;
  /// Opens an existing file of the current directory for reading. When the
  /// exact name does not exist, the one entry whose name equals it without
  /// regard to case is opened instead.
  virtual OpenResult openForReading(std::string_view name) = 0;
  /// Reads the next bytes; waits for them when the file is one that makes
  /// its reader wait (a FIFO), but gives up the wait, and the read, when a
  /// key request comes.
  virtual ReadResult read(int handle, std::span<std::uint8_t> into) = 0;
  virtual ErrorNumber close(int handle) = 0;
  /// Who else may change the file openForReading(`name`) opens, or with an
  /// empty name the current directory; none when the backend cannot tell.
  virtual std::optional<OtherWriters> otherWritersOf(std::string_view name) {
    (void)name;
    return std::nullopt;
  }
};

}  // namespace kelvoma::platform
