// The process service: the environment, and the command interpreter run
// and waited for.
#pragma once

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
  std::string reason;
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
  /// The start error runAndWait would give for `path`, found without
  /// starting it: 0 when it can be started; none when the backend cannot tell.
  virtual std::optional<ErrorNumber> startError(const std::string& path) {
    (void)path;
    return std::nullopt;
  }
};

}  // namespace kelvoma::platform
