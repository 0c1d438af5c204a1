// What the file system says about the names of a copy command, found the way
// the bundled interpreter finds them, without opening anything for writing:
// the question kelvoma --check asks of each entry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/cmd_operators.h"
#include "common/copy_fault.h"

namespace kelvoma::platform {

struct CopyPreview {
  /// Every fault of the command, in the order the interpreter meets them:
  /// it ends with the first. Empty when the copy can run. A backend that
  /// follows the interpreter's own plan of the copy gives each fault the
  /// interpreter's message; one that cannot say its words leaves the
  /// message empty, and the kind says what the fault is.
  std::vector<CopyFault> faults;
  enum class Writes : std::uint8_t {
    unknown,
    newFile,         ///< a new file
    replacesFile,    ///< an existing file, replaced by a new one
    overwritesFile,  ///< an existing file, written in place
    openDescriptor,  ///< one of the interpreter's open descriptors
    fifo,            ///< a FIFO: copied only while a reader has it open
    device,          ///< a device: only a write can tell
    discards,        ///< NUL: nowhere
    standardOutput,  ///< CON
    printer,         ///< PRN, LPT1 to LPT3: the print spooler
  };
  /// What a copy that runs writes; unknown where the backend cannot tell.
  Writes writes = Writes::unknown;
  std::string writesName;  ///< the file the copy writes, as the system names it
  /// The interpreter's message should that file not take the copy (a FIFO
  /// with no reader, a spooler that refuses the job); empty where the
  /// backend cannot say it.
  std::string notTakenMessage;
  /// The files the copy reads, in order, as the system names them (a name
  /// not found as written may be found as its code page 437 reading).
  std::vector<std::string> readsNames;
  /// A source the copy reads, as the command writes it and as found: each
  /// component as its directory names it, with slashes ("screens/CAFÉ.SCR"
  /// for "SCREENS\CAF\x90.SCR").
  struct FoundName {
    std::string written;
    std::string found;
  };
  /// The sources found by a name of the command relative to the current
  /// directory or the root, in order; empty where the backend cannot tell.
  std::vector<FoundName> sourcesFound;
  /// The interpreter's operators in the command, as it reads the line (its
  /// variables replaced): set by a previewer that follows cmd.exe, whose
  /// line they may take beyond the copy (readsCmdOperators).
  std::vector<CmdOperator> operators;

  /// Adds a fault of `kind` in `part`, about the word `name`, with no message
  /// yet, and gives it to be filled in further.
  CopyFault& addFault(CopyFault::Part part, CopyOutcome kind, std::string name) {
    CopyFault& fault = faults.emplace_back();
    fault.part = part;
    fault.kind = kind;
    fault.name = std::move(name);
    return fault;
  }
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
  /// Whether the interpreter reads cmd.exe's operators ('&', '|', '<', '>')
  /// in a command line, and the preview lists them.
  virtual bool readsCmdOperators() const { return false; }
};

}  // namespace kelvoma::platform
