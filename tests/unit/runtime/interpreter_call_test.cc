// The command interpreter call beyond whole runs: the display cursor after
// the take-over, start failures, and the exit status after a failed run.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime/runtime.h"
#include "support/fake_platform.h"

namespace kelvoma {
namespace {

using testing::FakePlatform;

TEST(InterpreterCall, DisplayCursorStandsWhereTheInterpreterLeftIt) {
  FakePlatform system;
  platform::Platform platform = system.platform();
  Runtime runtime(platform);
  runtime.console().clearScreen();
  runtime.console().printTextLine("report");
  system.display.cursorLeft = platform::CursorPosition{9, 3};
  runtime.runThroughInterpreter("copy A D");
  // Whatever is written next at the display's cursor (an error report,
  // "*Break*") lands after the interpreter's words, not over them.
  EXPECT_EQ(runtime.console().row(), 9);
  EXPECT_EQ(system.display.cursorRow, 9);
  EXPECT_EQ(system.display.cursorColumn, 3);
}

TEST(InterpreterCall, StartFailureIsRaisedAfterTheTakeOver) {
  for (ErrorNumber error : {kOutOfMemory, kIllegalFunctionCall}) {
    SCOPED_TRACE(int{error});
    FakePlatform system;
    system.processes.startError = error;
    platform::Platform platform = system.platform();
    Runtime runtime(platform);
    runtime.console().clearScreen();
    runtime.statement(0x10);  // the first check installs the watch
    try {
      runtime.runThroughInterpreter("copy A D");
      ADD_FAILURE() << "no error raised";
    } catch (const EndOfRun& end) {
      EXPECT_EQ(end.kind, EndOfRun::Kind::error);
      EXPECT_EQ(end.error, error);
    }
    EXPECT_TRUE(system.signals.installed);
    EXPECT_EQ(system.display.log.back(), "takeBack");
    // kelvoma's own settings, never noted anew from what the interpreter left.
    EXPECT_EQ(system.settings.log, (std::vector<std::string>{"putBack", "running"}));
  }
}

TEST(InterpreterCall, FailedRunGivesStatusThreeToTheEndsThatDoNotHaveTheirOwn) {
  const struct {
    const char* name;
    bool fails;
    std::function<void()> after;  // how the run ends once the interpreter is back
    int status;
  } cases[] = {
      {"good run, normal end", false, [] { endProgram(); }, 0},
      {"failed run, normal end", true, [] { endProgram(); }, kInterpreterFailedExitStatus},
      {"failed run, then an error", true, [] { raiseError(kInputPastEnd); }, 62},
      {"failed run, then a break", true, [] { throw EndOfRun{EndOfRun::Kind::breakKey}; },
       kBreakExitStatus},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform system;
    system.processes.fails = c.fails;
    platform::Platform platform = system.platform();
    Runtime runtime(platform);
    const int status = runtime.run(
        [&] {
          runtime.statement(0x10);
          runtime.console().clearScreen();
          runtime.runThroughInterpreter("copy A D");
          c.after();
        },
        [] {});
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(system.settings.log.back(), "putBack");
    EXPECT_TRUE(system.display.restored);
  }
}

}  // namespace
}  // namespace kelvoma
