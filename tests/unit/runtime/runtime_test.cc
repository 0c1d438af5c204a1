// The ends of a run on the fakes: each writes what it reports (the error
// report with its location, "*Break*", the key prompt), returns its exit
// status, closes what the main sequence left open and gives back the
// terminal's settings, the display and the keyboard watch. Memory that runs
// out anywhere is error 7.
#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

#include "support/fake_platform.h"

namespace kelvoma {
namespace {

using testing::FakePlatform;

constexpr const char* kPrompt = "\r\nHit any key to return to system\r\n";

TEST(RuntimeTest, EveryEndGivesBackWhatTheRunTookOver) {
  const struct {
    const char* name;
    std::function<void()> end;
    int status;
    std::string written;
    int keysRead;
  } cases[] = {
      {"normal", [] { endProgram(); }, 0, "", 0},
      {"error", [] { raiseError(kFileNotFound); }, 53,
       "\r\n" + errorReportLine(53, kCodeGroup, 0x18) + "\r\n" + kPrompt, 1},
      {"no memory", [] { throw std::bad_alloc(); }, 7,
       "\r\n" + errorReportLine(7, kCodeGroup, 0x18) + "\r\n" + kPrompt, 1},
      {"break", [] { throw EndOfRun{EndOfRun::Kind::breakKey}; }, kBreakExitStatus,
       std::string("*Break*") + kPrompt, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform system;
    platform::Platform platform = system.platform();
    Runtime runtime(platform);
    bool closed = false;
    int status = runtime.run(
        [&] {
          runtime.statement(0x10);
          runtime.console().clearScreen();
          runtime.statement(0x18);
          c.end();
        },
        [&] { closed = true; });
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(system.output.bytes, c.written);
    EXPECT_EQ(system.keyboard.keysRead, c.keysRead);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(system.display.restored);
    EXPECT_EQ(system.settings.log.back(), "putBack");
    EXPECT_FALSE(system.signals.installed);
  }
}

// Where the shell's prompt goes after the end: the row after the last one
// written, also when the report line (85 bytes here) wraps at the terminal's
// width, and below "*Break*" when no key prompt follows.
TEST(RuntimeTest, ShellPromptStartsOnTheRowAfterTheLastOneWritten) {
  const struct {
    int columns;
    bool keyPrompt;
    bool breakKey;
    int row;  // where the cursor is left for the shell
  } cases[] = {
      {40, false, false, 5},  {40, true, false, 7},  {80, false, false, 4}, {80, true, false, 6},
      {100, false, false, 3}, {100, true, false, 5}, {40, false, true, 2},  {80, true, true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + (c.keyPrompt ? " prompt" : "") +
                 (c.breakKey ? " break" : ""));
    FakePlatform system(c.columns, 25);
    system.facts.stdinIsConsole = c.keyPrompt;
    platform::Platform platform = system.platform();
    Runtime runtime(platform);
    ASSERT_EQ(errorReportLine(kInputPastEnd, kCodeGroup, 0x18).size(), 85u);
    runtime.run(
        [&] {
          runtime.statement(0x10);
          runtime.console().clearScreen();
          runtime.statement(0x18);
          if (c.breakKey) throw EndOfRun{EndOfRun::Kind::breakKey};
          raiseError(kInputPastEnd);
        },
        [] {});
    EXPECT_EQ(system.display.cursorRow, c.row);
    EXPECT_EQ(system.display.cursorColumn, 1);
  }
}

}  // namespace
}  // namespace kelvoma
