// The process service: the environment, and the command interpreter run
// and waited for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/error_numbers.h"

namespace kelvoma::platform {

/// How a run of the command interpreter went.
struct RunResult {
  /// 0 when it ran; kOutOfMemory or kIllegalFunctionCall when it could not
  /// be started.
  ErrorNumber startError = 0;
  /// It ran and ended with a status other than 0, or by a signal.
  bool failed = false;
  /// When it failed: why, in the interpreter's own words where it gave them
  /// (kelvoma-command writes the message of its failed command to the
  /// descriptor that common/interpreter_reason.h names), else how it ended.
  /// The interpreter's bytes, not yet made safe to show.
  std::string reason = {};
};

/// Whether the system starts a program, and why not.
struct StartJudgement {
  /// 0 when it starts; otherwise the error runAndWait gives.
  ErrorNumber error = 0;
  enum class Why : std::uint8_t {
    starts,
    missing,                         ///< no such file
    pathNotSearchable,               ///< a directory on its path may not be searched
    pathNotDirectory,                ///< a component of its path is not a directory
    notRegularFile,                  ///< a directory, a device, ...
    notExecutable,                   ///< no execute permission for the user
    notRunHere,                      ///< executable, but the system refuses it (noexec, policy)
    noHeader,                        ///< neither a #! line nor a program the system runs
    otherProgramForm,                ///< a program header of a machine or form not run here
    scriptLineUnreadable,            ///< a #! line that names no interpreter, or too long
    scriptInterpreterMissing,        ///< the #! line's interpreter does not exist
    scriptInterpreterNotExecutable,  ///< it exists but is no executable file
    scriptInterpreterNotStarted,     ///< it exists but cannot be started itself
    neededFileMissing,               ///< a file the program needs to start (its loader)
    tooManyLinks,
    busy,  ///< open for writing
    noMemory,
    refused,  ///< any other refusal
  } why = Why::starts;
  /// The file the reason is about where it is not the program itself (a #!
  /// line's interpreter), as its bytes.
  std::string about;
};

class Processes {
 public:
  virtual ~Processes() = default;
  /// The environment entries of the program, each "NAME=value", in order.
  virtual std::vector<std::string> environment() = 0;
  /// The path of the interpreter that ships with kelvoma.
  virtual std::string bundledInterpreterPath() = 0;
  /// Starts `path` with `arguments` (after the program name) and the
  /// program's own environment, and waits for it to end. The interrupt and
  /// quit keys reach only the child while it runs.
  virtual RunResult runAndWait(const std::string& path,
                               const std::vector<std::string>& arguments) = 0;
  /// Whether runAndWait would start `path`, and the error it gives when not,
  /// found without running it; none when the backend cannot tell.
  virtual std::optional<StartJudgement> judgeStart(const std::string& path) {
    (void)path;
    return std::nullopt;
  }
};

}  // namespace kelvoma::platform
