// The faults of a copy command, as the interpreter that runs it meets them:
// one type for kelvoma-command's own plan of a copy (src/command/copy_plan),
// for kelvoma --check, which tells them (src/picker), and for the backends'
// previews of a copy (src/platform/copy_preview.h). Pure data with the
// standard library only: every layer and kelvoma-command may include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvoma {

/// What a copy command, or one step of it, comes to: ok (the step went as
/// it should; a copy whose steps all did is made), or why it was refused or
/// failed.
enum class CopyOutcome : std::uint8_t {
  ok,
  lineEndInside,             ///< the line given holds a CR or an LF: "Syntax error"
  notACommand,               ///< no command the interpreter knows: "Bad command or file name"
  requiredParameterMissing,  ///< a copy without names
  tooManyParameters,         ///< more names than a source and a destination
  invalidSwitch,             ///< a switch copy does not know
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
  cannotAsk,     ///< /-Y with no terminal to ask on: the destination is not replaced
  declined,      ///< the user chose not to replace the destination
};

/// Why a destination is refused, where the outcome alone does not say.
enum class Refusal : std::uint8_t {
  none,
  directoryNotWritable,  ///< the directory `reasonPath` takes no new file from this process
  directoryKeepsNames,   ///< the directory is append-only or immutable: no rename over a name
  fileNotWritable,       ///< the file may not be written by this process
  fileLocked,            ///< the file is append-only or immutable
  stickyDirectory,       ///< a file of another owner in a sticky directory others may write
  ownerNotKept,          ///< a new file could not be given the file's owner or group
  attributesNotKept,     ///< ... or its extended attributes
  isDirectory,           ///< a directory where a file is named
};

/// One reason a copy command does not run.
struct CopyFault {
  enum class Part : std::uint8_t {
    words,        ///< the command's words: the line, a switch, too many or no names
    source,       ///< a source
    destination,  ///< the destination, or the entry a directory receives
  };
  Part part = Part::words;
  CopyOutcome kind = CopyOutcome::ok;
  Refusal reason = Refusal::none;
  std::string reasonPath;  ///< the path of the file or directory refused, for a reason
  /// The bytes of the command line the fault's word stands in; start == end
  /// when it has none (a destination that was not written, a whole line).
  std::size_t start = 0;
  std::size_t end = 0;
  std::string name;     ///< the name or word it is about, as written
  std::string message;  ///< the interpreter's own message for it
  int status = 1;       ///< the status the interpreter ends with
  /// For a name on a drive: the letter, how the environment maps it and the
  /// variable's value.
  char drive = 0;
  enum class Drive : std::uint8_t { mapped, unset, empty, notAbsolute } driveMap = Drive::unset;
  std::string driveValue;
};

}  // namespace kelvoma
