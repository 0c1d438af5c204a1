// The sources of a copy and the moving of their bytes: a source found and
// opened for reading, its data pumped to the destination (in text mode up to
// its first Ctrl-Z), and the read-back of /V that compares what was written
// with what the sources give.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "command/copy_outcome.h"
#include "command/descriptor.h"

namespace kelvoma::command {

/// Ctrl-Z: the end of a text file.
inline constexpr char kEndMark = 26;

/// An open regular source file.
struct SourceFile {
  Descriptor descriptor;
  struct stat status = {};
  std::string entryName;  ///< the name of its directory entry, as matched
  /// The whole name as found, each component as matched ("screens/CAFÉ.SCR"
  /// for "SCREENS\CAF\x90.SCR"); empty for a device.
  std::string foundName;
};

/// Opens the file `written` for reading. Only a regular file is opened: a
/// directory is not found, any other kind is refused without being opened.
CopyOutcome openSource(std::string_view written, SourceFile& source);

/// Takes O_NONBLOCK off `fd`; false when it cannot.
bool clearNonBlocking(int fd);

/// Copies the rest of `from` to `to`, waiting when `to` is not ready; in text
/// mode only up to the first Ctrl-Z.
CopyOutcome pump(int from, int to, bool text);

/// One source of a copy as it was pumped: `descriptor` is read from its start.
struct PumpedPart {
  int descriptor;
  bool text;
};

/// Reads the file open as `written` from offset `from` (its start, or the
/// end of a join's first part that was kept in place), past the system's
/// cache where it can, and compares it with what `parts` give (and one
/// Ctrl-Z after them when `endMark`): ok when they agree, verifyFailed when
/// not.
CopyOutcome compareWritten(const std::vector<PumpedPart>& parts, bool endMark, int written,
                           off_t from = 0);

}  // namespace kelvoma::command
