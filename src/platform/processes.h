// The process service: the environment, and the command interpreter run
// and waited for.
#pragma once

#include <string>
#include <vector>

#include "platform/error_numbers.h"

namespace kelvoma::platform {

class Processes {
 public:
  virtual ~Processes() = default;
  /// The environment entries of the program, each "NAME=value", in order.
  virtual std::vector<std::string> environment() = 0;
  /// The path of the interpreter that ships with kelvoma.
  virtual std::string bundledInterpreterPath() = 0;
  /// Starts `path` with `arguments` (after the program name) and the
  /// program's own environment, and waits for it to end; the exit status is
  /// not looked at. The interrupt and quit keys reach only the child while
  /// it runs. Returns 0, or kOutOfMemory / kIllegalFunctionCall when the
  /// program cannot be started.
  virtual ErrorNumber runAndWait(const std::string& path,
                                 const std::vector<std::string>& arguments) = 0;
};

}  // namespace kelvoma::platform
