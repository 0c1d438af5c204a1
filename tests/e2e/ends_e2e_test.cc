// How kelvoma ends on a real terminal: the error report and the key prompt,
// redirected handles, the exit status of each end, and the sudden ends
// (SIGTERM, SIGHUP, a fault) that must still leave the terminal usable.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "e2e_support.h"
#include "terminal_checks.h"

namespace kelvoma::e2e {
namespace {

// Holds no line ends: the screen rows are compared with it bare, and the file test adds the CR LF
// pairs itself.
const std::string kNotFoundLine =
    "File not found in line No line number in module KELVOMA  at address 1000:0020";

// Nothing is written to the scratch directory, so opening the list fails with error 53. The report
// starts with an empty line, which puts its text on row 2 and the prompt on row 4.
TEST(Ends, MissingListOnTheTerminalReportsAndWaitsForANewKey) {
  Scratch scratch;
  Session session;
  session.start(kelvomaOptions(scratch));
  ASSERT_TRUE(waitForKeyWait(session));
  EXPECT_EQ(session.row(1), "");
  EXPECT_EQ(session.row(2), kNotFoundLine);
  EXPECT_EQ(session.row(3), "");
  EXPECT_EQ(session.row(4), "Hit any key to return to system");
  for (int row = 5; row <= 25; ++row) EXPECT_EQ(session.row(row), "") << row;
  session.send("k");
  EXPECT_EQ(session.waitExit(), 53) << session.dump();
  EXPECT_EQ(session.row(4), "Hit any key to return to system");  // the key is not echoed
  EXPECT_EQ(session.cursor().row, 5);
  EXPECT_EQ(session.cursor().col, 1);
  EXPECT_TRUE(terminalIsBack(session)) << session.dump();
}

// The order matters: drained() shows that kelvoma has taken the lines fed so far, the keys are
// then typed ahead, and only close() lets it go on to the error. If the prompt accepted those
// earlier keys, kelvoma would end before the test sends its own.
TEST(Ends, KeysTypedBeforeThePromptDoNotEndTheWait) {
  Scratch scratch;
  SlowList list(scratch);
  Session session;
  session.start(kelvomaOptions(scratch));
  // Entry 2 is picked; the destination line never comes: a read past the
  // end once the list is closed. Keys arrive while kelvoma waits for it.
  list.feed("3\r\nA \r\nB \r\n");
  ASSERT_TRUE(list.drained());
  session.send("abc");
  list.close();
  ASSERT_TRUE(waitForKeyWait(session));
  // "Input past end of file" is 22 characters long; the rest of the row is left unchecked.
  EXPECT_EQ(session.row(2).substr(0, 22), "Input past end of file");
  EXPECT_EQ(session.findRow("abc"), 0);
  session.send("\r");
  EXPECT_EQ(session.waitExit(), 62) << session.dump();
}

// No key is ever sent, so the exit itself shows that nothing waited for one.
TEST(Ends, StandardOutputToAFileGetsTheReportAndNothingWaits) {
  Scratch scratch;
  Options options = kelvomaOptions(scratch);
  options.stdoutPath = scratch.file("out");
  Session session;
  session.start(options);
  EXPECT_EQ(session.waitExit(), 53) << session.dump();
  EXPECT_EQ(scratch.read("out"), "\r\n" + kNotFoundLine + "\r\n");
  EXPECT_EQ(session.findRow("Hit any key"), 0);
  EXPECT_TRUE(terminalIsBack(session));
}

// Standard output is still the terminal, so the report appears on the screen. The file has bytes
// that could answer a prompt, which is why the missing prompt is checked as well as the exit.
TEST(Ends, StandardInputFromAFileShowsTheReportWithoutAPrompt) {
  Scratch scratch;
  scratch.write("keys", "xyz\n");
  Options options = kelvomaOptions(scratch);
  options.stdinPath = scratch.file("keys");
  Session session;
  session.start(options);
  EXPECT_EQ(session.waitExit(), 53) << session.dump();
  EXPECT_EQ(session.row(2), kNotFoundLine);
  EXPECT_EQ(session.findRow("Hit any key"), 0);
  EXPECT_TRUE(terminalIsBack(session));
}

struct EndCase {
  const char* name;
  const char* list;  // nullptr: no list file
  int status;
  const char* written;  // what standard output receives; nullptr: the report
};

TEST(Ends, ExitStatusTellsTheEnds) {
  // At noon a count of 10 picks 6, beyond the two lines that follow, and the run ends quietly with
  // 0. That differs from a pick whose entry is there but whose destination is missing, which ends
  // with 62.
  const EndCase cases[] = {
      {"normal end", "1\r\nA \r\nB\r\n", 0, nullptr},
      {"count of 0", "0\r\nA \r\nB\r\n", 0, ""},
      {"list runs out", "10\r\nA \r\nB\r\n", 0, ""},
      {"no list file", nullptr, 53,
       "\r\nFile not found in line No line number in module KELVOMA  at address 1000:0020\r\n"},
      {"empty list", "", 62,
       "\r\nInput past end of file in line No line number in module KELVOMA  at address "
       "1000:0028\r\n"},
      {"count overflows", "1E39\r\nA\r\n", 6,
       "\r\nOverflow in line No line number in module KELVOMA  at address 1000:0028\r\n"},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    // nullptr and "" are different cases: without a file the open fails with 53, while an empty
    // file opens and the first read fails with 62.
    if (c.list) scratch.write("kelvoma.cfg", c.list);
    Options options = kelvomaOptions(scratch, {"COMSPEC=" + scratch.recorder()});
    options.stdoutPath = scratch.file("out");
    Session session;
    session.start(options);
    EXPECT_EQ(session.waitExit(), c.status) << session.dump();
    // An empty string still demands that nothing was written. With nullptr standard output is not
    // compared, and the recorder's arguments are checked instead.
    if (c.written) {
      EXPECT_EQ(scratch.read("out"), c.written);
    } else {
      // The blank in the command comes from the entry line: "A " joined to "B" gives "copy A B".
      EXPECT_EQ(scratch.read("args"), "/C\ncopy A B\n");
    }
  }
}

// keyPrompt is reached by leaving the list out, fifoRead by holding a SlowList open so that
// kelvoma stays in its read.
enum class Moment { keyPrompt, fifoRead };

struct SuddenEnd {
  const char* name;
  int signal;
  Moment moment;
};

TEST(Ends, SuddenEndsLeaveTheTerminalUsable) {
  const SuddenEnd cases[] = {
      {"SIGTERM at the key prompt", SIGTERM, Moment::keyPrompt},
      {"SIGHUP at the key prompt", SIGHUP, Moment::keyPrompt},
      {"SIGTERM while reading the list", SIGTERM, Moment::fifoRead},
      {"SIGHUP while reading the list", SIGHUP, Moment::fifoRead},
      {"a fault while reading the list", SIGSEGV, Moment::fifoRead},
  };
  for (const SuddenEnd& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    std::unique_ptr<SlowList> list;
    // The FIFO must exist before kelvoma starts, or the run would end in the missing-list report
    // instead of reading.
    if (c.moment == Moment::fifoRead) list = std::make_unique<SlowList>(scratch);
    Session session;
    session.start(kelvomaOptions(scratch));
    if (list) {
      // A count of 3 picks entry 2 at noon, and only entry 1 is fed, so kelvoma still needs more
      // when the signal comes.
      list->feed("3\r\nA \r\n");
      ASSERT_TRUE(list->drained());
    } else {
      ASSERT_TRUE(waitForKeyWait(session));
    }
    // kelvoma holds the terminal: echo off, a scroll region, cursor hidden.
    ASSERT_TRUE(session.waitUntil(
        [&] { return !session.scrollRegionIsWholeScreen() && !session.cursor().visible; }));
    // Shows that the terminal really was changed before the signal; otherwise the final check
    // could pass with nothing to put back.
    ASSERT_EQ(session.terminalSettings().c_lflag & ECHO, 0u);
    session.kill(c.signal);
    // For example, SIGTERM is 15 and gives 143, and SIGHUP is 1 and gives 129. The 53 of the
    // missing list must not show through when the signal comes at the prompt.
    EXPECT_EQ(session.waitExit(), 128 + c.signal) << session.dump();
    EXPECT_TRUE(terminalIsBack(session)) << session.dump();
  }
}

// A sudden end says what ended kelvoma in one line on standard error where
// the report is not on the screen (standard output to a file), after the
// terminal is put back, as every end but the normal one does; on the screen
// the caller's shell reports the signal.
TEST(Ends, SuddenEndsAreToldWhereTheReportIsNotSeen) {
  const struct {
    int signal;
    bool redirected;
    std::string errors;
  } cases[] = {
      {SIGTERM, true, "kelvoma: ended by SIGTERM\n"},
      {SIGHUP, true, "kelvoma: ended by SIGHUP\n"},
      {SIGSEGV, true, "kelvoma: crashed (SIGSEGV)\n"},
      {SIGTERM, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.signal) + (c.redirected ? " redirected" : " on the screen"));
    Scratch scratch;
    SlowList list(scratch);
    Options options = kelvomaOptions(scratch);
    if (c.redirected) options.stdoutPath = scratch.file("out");
    options.stderrPath = scratch.file("err");
    Session session;
    session.start(options);
    list.feed("3\r\nA \r\n");
    ASSERT_TRUE(list.drained());
    session.kill(c.signal);
    EXPECT_EQ(session.waitExit(), 128 + c.signal) << session.dump();
    EXPECT_EQ(scratch.read("err"), c.errors);
    EXPECT_TRUE(terminalIsBack(session)) << session.dump();
  }
}

}  // namespace
}  // namespace kelvoma::e2e
