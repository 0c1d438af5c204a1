// The command interpreter call beyond whole runs: the display cursor after
// the take-over, and start failures.
#include <gtest/gtest.h>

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
    EXPECT_EQ(system.settings.log, (std::vector<std::string>{"putBack", "note", "running"}));
  }
}

}  // namespace
}  // namespace kelvoma
