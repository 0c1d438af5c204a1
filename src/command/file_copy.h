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
// The pieces are open to other commands: openSource and Destination take
// names as written; a command that joins several sources pumps each into one
// Destination and commits once.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

/// Copies the rest of `from` to `to`, waiting when `to` is not ready.
CopyOutcome pump(int from, int to);

/// The file a copy writes. open() finds it; the data goes to descriptor();
/// commit() makes it the destination. Without commit() nothing is changed
/// (but for what was written in place).
class Destination {
 public:
  Destination();
  ~Destination();
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;

  /// Finds the destination `written` (the current directory when none), an
  /// entry under the source's name when it is a directory, and prepares it.
  CopyOutcome open(std::optional<std::string_view> written, const SourceFile& source);
  int descriptor() const;
  CopyOutcome commit();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

/// Copies the file `source` to `destination`, or into the current directory
/// when there is none. Both names are taken as the user wrote them.
CopyOutcome copyFile(std::string_view source, std::optional<std::string_view> destination);

}  // namespace kelvoma::command
