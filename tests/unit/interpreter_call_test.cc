// The command interpreter call beyond whole runs: the display cursor after
// the take-over, start failures, and starting real programs.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <string>

#include "platform/posix_errors.h"
#include "platform/posix_platform.h"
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
  // Row 9, column 3 is a place that one line printed on a cleared screen does not reach, so a
  // console that kept its own idea of the cursor would fail the checks below.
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
    // The watch has to be in place before the failed start, so that the check of signals.installed
    // below is about a watch that was there to lose.
    runtime.watch().check();  // installs the watch
    try {
      runtime.runThroughInterpreter("copy A D");
      // Without this, a call that returned normally would skip the catch block and its checks
      // unnoticed.
      ADD_FAILURE() << "no error raised";
    } catch (const EndOfRun& end) {
      EXPECT_EQ(end.kind, EndOfRun::Kind::error);
      EXPECT_EQ(end.error, error);
    }
    EXPECT_TRUE(system.signals.installed);
    EXPECT_EQ(system.display.log.back(), "takeBack");
    // The whole log is compared, so a failed start that left out a settings step, repeated one or
    // changed their order would show here.
    EXPECT_EQ(system.settings.log, (std::vector<std::string>{"putBack", "note", "running"}));
  }
}

// Shortage of memory or processes (ENOMEM, EAGAIN) gives 7; the causes that lie in the program
// file or its path give 5.
TEST(InterpreterCall, StartErrorsMapToOutOfMemoryOrIllegalFunctionCall) {
  const struct {
    int errnum;
    ErrorNumber error;
  } cases[] = {{ENOMEM, 7}, {EAGAIN, 7}, {ENOENT, 5}, {EACCES, 5}, {ENOEXEC, 5}, {ENOTDIR, 5}};
  for (const auto& c : cases) EXPECT_EQ(platform::startErrorNumber(c.errnum), c.error) << c.errnum;
}

// The body is empty because the test only compares the handler's address and raises no interrupt.
extern "C" void noteInterrupt(int) {}

TEST(InterpreterCall, RealProgramsAreWaitedForAndTheirStatusIgnored) {
  // fopen creates the file without execute permission, so starting it is refused with EACCES,
  // which maps to 5.
  const std::string plain = ::testing::TempDir() + "kelvoma-not-executable";
  FILE* file = std::fopen(plain.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  // The result tells only whether the program started: exit 3 and death by SIGTERM both give 0,
  // while the three paths that cannot be executed give 5.
  const struct {
    const char* name;
    std::string path;
    std::vector<std::string> arguments;
    ErrorNumber result;
  } cases[] = {
      {"success", "/bin/sh", {"-c", "exit 0"}, 0},
      {"failure status", "/bin/sh", {"-c", "exit 3"}, 0},
      {"killed by a signal", "/bin/sh", {"-c", "kill -TERM $$"}, 0},
      {"missing", "/nonexistent/kelvoma-command", {}, 5},
      {"a directory", "/", {}, 5},
      {"not executable", plain, {}, 5},
  };
  struct sigaction mine {
  }, before{};
  mine.sa_handler = noteInterrupt;
  sigemptyset(&mine.sa_mask);
  // Set once before the loop, so a case that failed to restore the handler would also show in the
  // cases after it.
  sigaction(SIGINT, &mine, &before);
  platform::PosixProcesses processes("kelvoma");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(processes.runAndWait(c.path, c.arguments), c.result);
    // The program's own interrupt handler is back afterwards.
    struct sigaction now {};
    // A null new action makes sigaction report the current handler without changing it.
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, noteInterrupt);
  }
  // Signal handling belongs to the whole process, so the earlier action is restored for the tests
  // that run later in it.
  sigaction(SIGINT, &before, nullptr);
  std::remove(plain.c_str());
}

}  // namespace
}  // namespace kelvoma
