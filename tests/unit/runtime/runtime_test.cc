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

// Standard error says why the run did not end normally where the report
// cannot be seen (standard output redirected): the error with what the
// failing statement worked on (nothing for memory, the program's own), a
// failed copy with its command and the interpreter's reason, the break. The
// spooler's words on a job it refused come whatever standard output is, and
// so does a hint on how the list was read, once, at every end.
TEST(RuntimeTest, StandardErrorSaysWhatTheScreenCannot) {
  enum class End { error, outOfMemory, quiet, copied, failedCopy, refusedJob, breakKey };
  const struct {
    const char* name;
    bool stdoutIsConsole;
    End end;
    std::string subject;
    std::string directory;  // -C DIR
    bool hint;
    int status;
    std::string errors;
  } cases[] = {
      {"error, redirected", false, End::error, "kelvoma.cfg", "", false, 53,
       "kelvoma: kelvoma.cfg: File not found (error 53)\n"},
      {"error on the screen", true, End::error, "kelvoma.cfg", "", false, 53, ""},
      {"nothing named", false, End::error, "", "", false, 53,
       "kelvoma: File not found (error 53)\n"},
      {"outside bytes shown", false, End::error, "/bin/\x1b[2Jsh\xc2\x9b", "", false, 53,
       "kelvoma: /bin/<ESC>[2Jsh<C2><9B>: File not found (error 53)\n"},
      {"memory names no file", false, End::outOfMemory, "kelvoma.cfg", "", false, 7,
       "kelvoma: Out of memory (error 7)\n"},
      {"error and hint", false, End::error, "kelvoma.cfg", "", true, 53,
       "kelvoma: kelvoma.cfg: File not found (error 53)\nHINT\n"},
      {"error on the screen, hint", true, End::error, "kelvoma.cfg", "", true, 53, "HINT\n"},
      {"quiet end on the screen", true, End::quiet, "", "", true, 0, "HINT\n"},
      {"quiet end, redirected", false, End::quiet, "", "", true, 0, "HINT\n"},
      {"copied, hint", true, End::copied, "", "", true, 0, "HINT\n"},
      {"copied, redirected", false, End::copied, "", "", false, 0, ""},
      {"failed copy, redirected", false, End::failedCopy, "", "", false, 3,
       "kelvoma: copy A<ESC> B: Insufficient <ESC> space (status 3)\n"},
      {"failed copy in a directory", false, End::failedCopy, "", "some/dir", true, 3,
       "kelvoma: some/dir: copy A<ESC> B: Insufficient <ESC> space (status 3)\nHINT\n"},
      {"failed copy on the screen", true, End::failedCopy, "", "", false, 3, ""},
      {"refused job on the screen", true, End::refusedJob, "", "", false, 57,
       "lp: no <ESC> destination\nlp: second line\n"},
      {"break, redirected", false, End::breakKey, "kelvoma.cfg", "", false, 130,
       "kelvoma: interrupted (status 130)\n"},
      {"break on the screen", true, End::breakKey, "kelvoma.cfg", "", false, 130, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform system;
    system.facts.stdoutIsConsole = c.stdoutIsConsole;
    system.facts.stdinIsConsole = false;
    system.processes.fails = c.end == End::failedCopy;
    system.processes.reason = "Insufficient \x1b space";
    if (c.end == End::refusedJob) {
      system.printer.closeError = platform::kDeviceIoError;
      system.printer.words = "lp: no \x1b destination\r\n\nlp: second line";
    }
    platform::Platform platform = system.platform();
    Runtime runtime(platform);
    runtime.workIn(c.directory);
    int status = runtime.run(
        [&] {
          runtime.statement(0x10);
          runtime.console().clearScreen();
          runtime.statement(0x18);
          runtime.setErrorSubject(c.subject);
          if (c.hint) runtime.hintAtListReading("HINT\n");
          switch (c.end) {
            case End::error:
              raiseError(kFileNotFound);
            case End::outOfMemory:
              raiseError(kOutOfMemory);
            case End::breakKey:
              throw EndOfRun{EndOfRun::Kind::breakKey};
            case End::copied:
            case End::failedCopy:
              runtime.runThroughInterpreter("copy A\x1b B");
              runtime.setErrorSubject(c.subject);
              break;
            case End::refusedJob:
              runtime.console().switchPrintEcho();
              runtime.console().printTextLine("echoed");
              runtime.statement(0x20);
              break;
            case End::quiet:
              break;
          }
          endProgram();
        },
        [] {});
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(system.errors.bytes, c.errors);
    if (c.end == End::refusedJob) {
      EXPECT_TRUE(system.printer.closed);
      EXPECT_NE(system.output.bytes.find(errorReportLine(57, kCodeGroup, 0x18)), std::string::npos)
          << system.output.bytes;
    }
  }
}

}  // namespace
}  // namespace kelvoma
