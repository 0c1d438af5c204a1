// What the file system says about the names of a copy command, found the way
// the bundled interpreter finds them, without opening anything for writing:
// the question kelvoma --check asks of each entry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
};

class CopyPreviewer {
 public:
  virtual ~CopyPreviewer() = default;
  /// The names of `command` (a whole "copy ..." line) as the bundled
  /// interpreter would take them, from the current directory.
  virtual CopyPreview preview(std::string_view command) = 0;
};

}  // namespace kelvoma::platform
