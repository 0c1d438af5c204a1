// Running one command line through the command interpreter: the display,
// the keyboard watch and the terminal's settings are handed over for the
// run and taken back afterwards.
#include <string>
#include <vector>

#include "runtime/runtime.h"

namespace kelvoma {
namespace {

constexpr std::string_view kComspec = "COMSPEC=";

}  // namespace

InterpreterChoice interpreterOf(platform::Processes& processes) {
  for (const std::string& entry : processes.environment())
    if (entry.starts_with(kComspec)) return {entry.substr(kComspec.size()), true};
  return {processes.bundledInterpreterPath(), false};
}

std::string Runtime::interpreterPath() { return interpreterOf(platform_.processes).path; }

void Runtime::runThroughInterpreter(std::string_view command) {
  if (command.size() > kMaxCommandLength) raiseError(kIllegalFunctionCall);
  std::string path = interpreterPath();
  setErrorSubject(path);
  command_ = command;
  std::vector<std::string> arguments;
  if (!command.empty()) arguments = {"/C", std::string(command)};

  // Hand over.
  platform_.settings.putBack();
  watch_.withdraw();
  console_.showCursor();

  platform::RunResult run = platform_.processes.runAndWait(path, arguments);
  interpreterFailed_ = interpreterFailed_ || run.failed;
  if (run.failed) failure_ = run.reason.empty() ? "the interpreter failed" : run.reason;

  // Take over again, also when the interpreter did not start.
  watch_.reinstall();
  console_.adoptCursor();
  if (console_.row() == console_.height()) console_.newLine();
  // The settings kelvoma noted at its start stay the ones it puts back:
  // whatever the interpreter left (a killed one leaves its key mode) is not
  // noted anew. They hold no break setting of their own that a command could
  // have changed on purpose.
  platform_.settings.applyRunning();
  if (run.startError != 0) raiseError(run.startError);
}

}  // namespace kelvoma
