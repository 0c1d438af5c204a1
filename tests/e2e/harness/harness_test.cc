// The harness checked against ordinary tools (sh, printf, stty, date) whose output is known.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "harness/session.h"

namespace kelvoma::e2e {
namespace {

// Checks a Session against small shell scripts whose screen, settings and exit status are known
// beforehand. The fixture's run() puts the script into the options and starts the one session of
// the test, which can be started only once; tests that go through a table of cases build a new
// Session for each. Output reaches the screen on another thread, so a test first waits for a text
// or for the exit and then reads cells, rows, cursor or pen.
class HarnessTest : public testing::Test {
 protected:
  void run(const std::string& script, Options options = {}) {
    // Overwrites whatever argv the caller set; the other options are passed on as they are.
    options.argv = {"/bin/sh", "-c", script};
    session.start(options);
  }
  Session session;
};

// A scratch directory of the test's own.
class ScratchDir {
 public:
  // The pid keeps test processes that run side by side apart. Tests within one process share the
  // path, which works because each directory is removed before the next is made.
  ScratchDir()
      : path_(std::filesystem::path(testing::TempDir()) /
              ("harness-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

TEST_F(HarnessTest, ReadsTextColoursAndCursorBack) {
  // A lands at row 3, column 5, bold, index 4 on 3. The 0 in the next sequence clears bold and
  // background before blink and 91, which is index 9, are set for B. The three octal bytes are
  // U+2550.
  run(R"(printf '\033[3;5H\033[1;34;43mA\033[0;5;91mB\033[0m \342\225\220x\033[10;20H\033[?25l')");
  EXPECT_EQ(session.waitExit(), 0);

  const Cell a = session.cell(3, 5);
  EXPECT_EQ(a.text, "A");
  EXPECT_EQ(a.fg, Color::Indexed(4));
  EXPECT_EQ(a.bg, Color::Indexed(3));
  EXPECT_TRUE(a.bold);
  EXPECT_FALSE(a.blink);
  const Cell b = session.cell(3, 6);
  EXPECT_EQ(b.fg, Color::Indexed(9));
  EXPECT_EQ(b.bg, Color::Default());
  EXPECT_TRUE(b.blink);
  EXPECT_FALSE(b.bold);
  // The blank was printed after the reset, so B's neighbour must show no leftover colour.
  EXPECT_EQ(session.cell(3, 7).bg, Color::Default());
  EXPECT_EQ(session.text(3, 8), "\u2550");
  EXPECT_EQ(session.row(3), "    AB \u2550x");
  EXPECT_EQ(session.rowUntrimmed(3).size(), 80u + 2);  // the box bar is three bytes
  EXPECT_EQ(session.row(1), "");

  const Cursor cursor = session.cursor();
  EXPECT_EQ(cursor.row, 10);
  EXPECT_EQ(cursor.col, 20);
  EXPECT_FALSE(cursor.visible);
  EXPECT_THAT(session.rawOutput(), testing::StartsWith("\x1b[3;5H\x1b[1;34;43mA"));
}

TEST_F(HarnessTest, KeysAreEchoedAndReachTheProgram) {
  run(R"(read line; echo "got $line")");
  // Enter sends a carriage return; ICRNL in the cooked settings turns it into the newline that
  // read waits for.
  session.send("hello\r");
  ASSERT_TRUE(session.waitForText(2, "got hello"));
  EXPECT_EQ(session.row(1), "hello");
  EXPECT_EQ(session.waitExit(), 0);
}

TEST_F(HarnessTest, AnswersTheCursorPositionReport) {
  // The reply, ESC [5;7R, is six bytes without a newline, hence head -c 6 and -icanon. With -echo
  // it is not also drawn, and tr turns its ESC into a visible E.
  run(R"(stty -icanon -echo min 1; printf '\033[5;7H\033[6n'; r=$(head -c 6)
         stty icanon echo; printf '\r\nreply %s\n' "$r" | tr '\033' E)");
  ASSERT_TRUE(session.waitForScreenText("reply E[5;7R"));
  EXPECT_EQ(session.waitExit(), 0);
}

TEST_F(HarnessTest, RedirectedStdoutLeavesDevTtyOnTheTerminal) {
  ScratchDir dir;
  std::ofstream(dir.file("in")) << "typed line\n";
  Options options;
  options.stdinPath = dir.file("in");
  options.stdoutPath = dir.file("out");
  // The second echo runs only when stdout is not a terminal, so its text on the screen proves both
  // the redirection and that /dev/tty can be opened.
  run(R"(read line; echo "to file: $line"; [ -t 1 ] || echo "tty: $line" >/dev/tty)", options);
  EXPECT_EQ(session.waitExit(), 0);
  EXPECT_EQ(readFile(dir.file("out")), "to file: typed line\n");
  EXPECT_EQ(session.row(1), "tty: typed line");
  EXPECT_EQ(session.findRow("to file"), 0);
}

TEST_F(HarnessTest, EnvironmentSizeAndDirectory) {
  ScratchDir dir;
  ::setenv("KELVOMA_HARNESS_GONE", "inherited", 1);
  Options options;
  // ${NAME-unset} prints "unset" only for a missing variable, so the empty brackets expected below
  // show that NAME= is passed on as set but empty.
  options.env = {"KELVOMA_HARNESS_SET=1", "KELVOMA_HARNESS_EMPTY="};
  options.unsetEnv = {"KELVOMA_HARNESS_GONE"};
  options.rows = 30;
  // Differs from the 80 columns other tests rely on, so stty cannot pass by reporting a default.
  options.columns = 100;
  options.workingDirectory = dir.file("");
  run(R"(stty size; echo "[$KELVOMA_HARNESS_SET][${KELVOMA_HARNESS_EMPTY-unset}]" \
         "[${KELVOMA_HARNESS_GONE-unset}][$TERM]"; pwd)",
      options);
  EXPECT_EQ(session.waitExit(), 0);
  ::unsetenv("KELVOMA_HARNESS_GONE");
  EXPECT_EQ(session.row(1), "30 100");
  EXPECT_EQ(session.row(2), "[1][] [unset][xterm-256color]");
  EXPECT_EQ(std::filesystem::path(session.row(3)), std::filesystem::canonical(dir.file("")));
}

TEST_F(HarnessTest, FakeClockFreezesTheTimeOfDay) {
  Options options;
  options.fakeTime = "2026-12-24 12:00:00";
  // Two separate date processes must print the same instant down to the nanosecond, which a clock
  // that merely started at the given time would not do.
  run("date '+%F %T.%N %Z'; date +%T.%N", options);
  EXPECT_EQ(session.waitExit(), 0);
  EXPECT_EQ(session.row(1), "2026-12-24 12:00:00.000000000 UTC");
  EXPECT_EQ(session.row(2), "12:00:00.000000000");
}

// An exit code comes back unchanged, a death by signal as 128 plus its number: SIGTERM, 15, gives
// 143 and SIGKILL, 9, gives 137.
TEST(HarnessExitTest, StatusOfEachEnd) {
  const struct {
    const char* script;
    int status;
  } cases[] = {
      {"exit 0", 0},
      {"exit 3", 3},
      {"kill -TERM $$", 128 + SIGTERM},
      {"kill -KILL $$", 128 + SIGKILL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    Session session;
    session.start(Options({"/bin/sh", "-c", c.script}));
    EXPECT_EQ(session.waitExit(), c.status);
    EXPECT_FALSE(session.running());
  }
}

TEST_F(HarnessTest, InterruptKeyEndsTheProgram) {
  run("echo ready; exec sleep 60");
  ASSERT_TRUE(session.waitForText(1, "ready"));
  // 0x03 is the VINTR character, so the terminal itself raises SIGINT; nothing calls kill here.
  session.send("\x03");
  EXPECT_EQ(session.waitExit(), 128 + SIGINT);
}

TEST_F(HarnessTest, KillEndsTheProgram) {
  run("echo ready; exec sleep 60");
  ASSERT_TRUE(session.waitForText(1, "ready"));
  EXPECT_TRUE(session.running());
  session.kill(SIGTERM);
  EXPECT_EQ(session.waitExit(), 128 + SIGTERM);
}

TEST_F(HarnessTest, WaitFailsOnceTheProgramHasEnded) {
  run("echo done");
  // Returns as soon as the program has ended and its output is drained, not after the full
  // timeout.
  const testing::AssertionResult result = session.waitForText(1, "never shown");
  EXPECT_FALSE(result);
  EXPECT_THAT(result.message(), testing::HasSubstr("ended with status 0"));
  EXPECT_THAT(result.message(), testing::HasSubstr(" 1 |done"));
}

TEST(HarnessStartTest, MissingProgramThrows) {
  Session session;
  // The failed execve is reported back to start(), which throws; it does not show up as an exit
  // status.
  EXPECT_THROW(session.start(Options({"/nonexistent/kelvoma"})), std::runtime_error);
}

TEST_F(HarnessTest, TerminalSettingsOutliveTheProgram) {
  run("stty -echo -icanon");
  EXPECT_EQ(session.waitExit(), 0);
  const termios& initial = session.initialTerminalSettings();
  EXPECT_TRUE(initial.c_lflag & ECHO);
  EXPECT_TRUE(initial.c_lflag & ICANON);
  EXPECT_TRUE(initial.c_lflag & ISIG);
  EXPECT_EQ(initial.c_cc[VINTR], 0x03);
  // Readable after the exit because the session holds its own descriptor of the terminal.
  const termios now = session.terminalSettings();
  EXPECT_FALSE(now.c_lflag & ECHO);
  EXPECT_FALSE(now.c_lflag & ICANON);
  EXPECT_TRUE(now.c_lflag & ISIG);
}

TEST(HarnessLeftBehindTest, ScrollRegionAndPen) {
  // The screen has 25 rows by default, so 1;25 counts as the whole screen while 5;25 does not. A
  // pen left coloured counts even when nothing was printed with it.
  const struct {
    const char* output;
    bool wholeScreen;
    bool penDefault;
  } cases[] = {
      {"", true, true},
      {R"(\033[2;10r)", false, true},
      {R"(\033[5;25r)", false, true},
      {R"(\033[2;10r\033[r)", true, true},
      {R"(\033[1;25r)", true, true},
      {R"(\033[2;10r\033c)", true, true},
      {R"(\033[31m)", true, false},
      {R"(\033[5mx)", true, false},
      {R"(\033[1;44mx\033[m)", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    Session session;
    session.start(Options({"/bin/sh", "-c", std::string("printf '") + c.output + "'"}));
    EXPECT_EQ(session.waitExit(), 0);
    EXPECT_EQ(session.scrollRegionIsWholeScreen(), c.wholeScreen);
    EXPECT_EQ(session.pen().isDefault(), c.penDefault) << session.pen();
  }
}

}  // namespace
}  // namespace kelvoma::e2e
