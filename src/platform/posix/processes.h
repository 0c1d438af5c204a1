// Starting the command interpreter on POSIX: posix_spawn with the program's
// own environment, waited for as system(3) would (the interrupt and quit keys
// reach only the child while it runs), its exit status told. While it runs,
// SIGTERM and SIGHUP are passed on to it by the end guard.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/processes.h"

namespace kelvoma::platform {

class PosixProcesses : public Processes {
 public:
  /// `programPath` (argv[0]) helps find the bundled interpreter when the
  /// system cannot tell the program's own file.
  explicit PosixProcesses(std::string programPath) : programPath_(std::move(programPath)) {}
  std::vector<std::string> environment() override;
  /// kelvoma-command in the directory of the program's own file.
  std::string bundledInterpreterPath() override;
  RunResult runAndWait(const std::string& path, const std::vector<std::string>& arguments) override;
  /// What the kernel says of a start of `path` (start_judgement.h).
  std::optional<StartJudgement> judgeStart(const std::string& path) override;

 private:
  std::string programPath_;
};

/// The running program's own file, found from `argv0` (which may be null):
/// a path that stays right after the working directory changes (-C).
std::string programFile(const char* argv0);

/// Waits for `child` to end, through interruptions; what waitpid returned.
/// Its status goes to `status` when given.
pid_t waitForChild(pid_t child, int* status = nullptr);

}  // namespace kelvoma::platform
