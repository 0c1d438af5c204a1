// What the file system says about the names of a copy command, found the way
// the bundled interpreter finds them, without opening anything for writing:
// the question kelvoma --check asks of each entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvoma::platform {

struct CopyPreview {
  /// How the interpreter splits the command into names.
  enum class Names : std::uint8_t {
    sourceAndDestination,  ///< one or two names: the copy can run
    none,                  ///< no name at all: "Required parameter missing"
    tooMany,               ///< more than two: "Too many parameters"
    invalidSwitch,         ///< a switch copy does not know: "Invalid switch"
  };
  enum class Source : std::uint8_t {
    found,
    missing,
    ambiguous,      ///< several entries equal it without regard to case, none exactly
    unreadable,     ///< no read permission, or not a regular file
    unmappedDrive,  ///< on a drive letter no KELVOMA_DRIVE_ variable maps
  };
  /// Whether the file the copy writes can be replaced (or written, for a
  /// device or FIFO, which is written where it is).
  enum class Target : std::uint8_t {
    writable,
    directoryMissing,
    directoryNotWritable,
    notWritable,
    unmappedDrive,  ///< on a drive letter no KELVOMA_DRIVE_ variable maps
  };

  Names names = Names::sourceAndDestination;
  Source source = Source::found;
  Target target = Target::writable;
  std::string word;             ///< the word refused, for tooMany and invalidSwitch
  std::string sourceName;       ///< the first source in trouble, as written in the command
  std::string targetName;       ///< the file the copy writes
  std::string targetDirectory;  ///< the directory in which a replace makes its new file

  /// A backend that follows the interpreter's own plan of the copy sets
  /// `planned`: `faults` then lists every fault of the command as the
  /// interpreter meets them (it ends with the first), and `writes` says what
  /// a copy that runs writes. The fields above say the same, in brief.
  bool planned = false;
  struct Fault {
    enum class Part : std::uint8_t { words, source, destination };
    Part part = Part::words;
    /// The bytes of the command the fault's word stands in; start == end
    /// when it has none (a destination that was not written).
    std::size_t start = 0;
    std::size_t end = 0;
    std::string name;     ///< the name or word it is about, as written
    std::string message;  ///< the interpreter's own message for it
    /// For a name on a drive: the letter, how the environment maps it and
    /// the variable's value.
    char drive = 0;
    enum class Drive : std::uint8_t { mapped, unset, empty, notAbsolute } driveMap = Drive::unset;
    std::string driveValue;
    /// Why a destination is refused, where the message does not say, and the
    /// path of the file or directory concerned.
    enum class Reason : std::uint8_t {
      none,
      directoryNotWritable,
      directoryKeepsNames,  ///< append-only or immutable
      fileNotWritable,
      fileLocked,  ///< append-only or immutable
      stickyDirectory,
      ownerNotKept,
      attributesNotKept,
      isDirectory,
    } reason = Reason::none;
    std::string reasonPath;
  };
  std::vector<Fault> faults;
  enum class Writes : std::uint8_t {
    unknown,
    newFile,         ///< a new file
    replacesFile,    ///< an existing file, replaced by a new one
    overwritesFile,  ///< an existing file, written in place
    linkToNoFile,    ///< a link to no file: only the copy's own open can tell
    openDescriptor,  ///< one of the interpreter's open descriptors
    fifo,            ///< a FIFO: copied only while a reader has it open
    device,          ///< a device: only a write can tell
    discards,        ///< NUL: nowhere
    standardOutput,  ///< CON
    printer,         ///< PRN, LPT1 to LPT3: the print spooler
  };
  Writes writes = Writes::unknown;
  std::string writesName;  ///< the file the copy writes, as the system names it
  /// The files the copy reads, in order, as the system names them (a name
  /// not found as written may be found as its code page 437 reading).
  std::vector<std::string> readsNames;
};

class CopyPreviewer {
 public:
  virtual ~CopyPreviewer() = default;
  /// The names of `command` (a whole "copy ..." line) as the bundled
  /// interpreter would take them, from the current directory.
  virtual CopyPreview preview(std::string_view command) = 0;
  /// The interpreter whose reading of the command the preview follows, as
  /// the check names it.
  virtual std::string interpreterName() const { return "kelvoma-command"; }
};

}  // namespace kelvoma::platform
