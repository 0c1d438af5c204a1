// The copy command on the file system. Both names are found in the manner of
// DOS (name_lookup.h), every one of them opened by the kernel.
//
// A regular destination is replaced: the data goes to an unnamed new file in
// the destination's directory (a named one where the file system has no
// unnamed files), which receives the old file's owner, group, extended
// attributes, ACL and mode, is flushed, and only then takes the destination's
// name. A failure or an interruption leaves the old file or the new one, whole.
// A destination that names an open descriptor (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N) or that is not a regular file (a device, a FIFO) receives
// the data where it is and is never replaced.
//
// A copy of several sources (a join) writes them one after the other to one
// Destination, which is committed once. In text mode (/A) a source is copied
// up to its first Ctrl-Z, and a destination in text mode gets one Ctrl-Z at
// its end. With /V the new content is read back and compared before it takes
// the destination's name.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/descriptor.h"

namespace kelvoma::command {

enum class CopyOutcome : std::uint8_t {
  copied,
  sourceNotFound,
  sourceAmbiguous,  ///< several entries fit the source without regard to case
  sourceNotFile,    ///< the source is a device, a FIFO or a socket
  pathNotFound,     ///< the destination's directory does not exist
  destinationAmbiguous,
  invalidPath,  ///< a name too long, a loop of links, a NUL byte
  accessDenied,
  ontoItself,
  notReady,     ///< a FIFO with no reader, a socket
  mountedFile,  ///< the destination is a mount point and cannot be replaced
  diskFull,
  writeProtected,  ///< the destination is on a read-only file system
  readFault,
  writeFault,
  invalidDrive,  ///< a name is on a drive that is not mapped
  verifyFailed,  ///< the new content read back is not what was written
  declined,      ///< the user chose not to replace the destination
};

/// An open regular source file.
struct SourceFile {
  Descriptor descriptor;
  struct stat status = {};
  std::string entryName;  ///< the name of its directory entry, as matched
};

/// Opens the file `written` for reading. Only a regular file is opened: a
/// directory is not found, any other kind is refused without being opened.
CopyOutcome openSource(std::string_view written, SourceFile& source);

/// Copies the rest of `from` to `to`, waiting when `to` is not ready; in text
/// mode only up to the first Ctrl-Z.
CopyOutcome pump(int from, int to, bool text);

/// One source of a copy as it was pumped: `descriptor` is read from its start.
struct PumpedPart {
  int descriptor;
  bool text;
};

/// Reads the file open as `written` from its start, past the system's cache
/// where it can, and compares it with what `parts` give (and one Ctrl-Z after
/// them when `endMark`): copied when they agree, verifyFailed when not.
CopyOutcome compareWritten(const std::vector<PumpedPart>& parts, bool endMark, int written);

/// The file a copy writes. open() finds it, start() makes the new file; the
/// data goes to descriptor(); commit() makes it the destination. Without
/// commit() nothing is changed (but for what was written in place).
class Destination {
 public:
  Destination();
  ~Destination();
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;

  /// Finds the destination `written` (the current directory when none), an
  /// entry under the source's name when it is a directory. A join may name
  /// one of its sources as the destination (`sourceMayBeReplaced`): the
  /// sources are all read before the destination is replaced.
  CopyOutcome open(std::optional<std::string_view> written, const SourceFile& source,
                   bool sourceMayBeReplaced = false);
  /// True when commit() would replace a regular file that is there now.
  bool replacesExisting() const;
  /// True when that file is the file `status`.
  bool replacesFile(const struct stat& status) const;
  /// True when the data is written where the destination is (a device, a
  /// FIFO, an open descriptor), so that it is never replaced nor read back.
  bool writesInPlace() const;
  /// True when the destination is written in place and is the file `status`.
  bool writesInPlaceTo(const struct stat& status) const;
  /// The entry that receives the copy when the destination is a directory
  /// (or none was given); empty otherwise.
  const std::string& entryInDirectory() const;
  /// Makes the new file, after open() and before the data is written.
  CopyOutcome start();
  int descriptor() const;
  CopyOutcome commit();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

struct CopySourceName {
  std::string_view written;
  bool text = false;
};

struct CopyJob {
  std::vector<CopySourceName> sources;          ///< one, or the parts of a join
  std::optional<std::string_view> destination;  ///< none: into the current directory
  bool join = false;
  bool destinationText = false;
  bool verify = false;
  /// Asked, with the destination's name, before an existing file is replaced;
  /// false declines the copy. Empty: replaced without asking.
  std::function<bool(const std::string&)> confirmReplace;
};

struct CopyResult {
  CopyOutcome outcome = CopyOutcome::copied;
  std::size_t source = 0;  ///< the source an outcome about a source is about
};

/// Copies the job's sources to its destination. Every name is taken as the
/// user wrote it; a name on a drive that is not mapped touches nothing.
CopyResult copyFiles(const CopyJob& job);

}  // namespace kelvoma::command
