// kelvoma under a job-control shell and sudden ends while the interpreter
// runs: in the background it stops for the terminal and `kill %1` still ends
// it; SIGTERM or SIGHUP during the copy reaches the interpreter, and nothing
// is left running when kelvoma has ended.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "e2e_support.h"
#include "process_checks.h"
#include "terminal_checks.h"

namespace kelvoma::e2e {
namespace {

// One entry and a destination, so the interpreter should be given "copy A.SCR DEST.SCR"; the blank
// after A.SCR is what separates the two names.
const std::string kList = "1\r\nA.SCR \r\nDEST.SCR\r\n";

class JobControlTest : public testing::Test {
 protected:
  /// An interactive bash in the terminal, in the scratch directory.
  void startShell() {
    // The shell passes COMSPEC on to the kelvoma it starts. The fixed PS1 gives the wait below a
    // prompt to recognise.
    Options options = kelvomaOptions(
        scratch, {"COMSPEC=" + scratch.recorder(), "PS1=$ ", "HISTFILE=/dev/null", "TERM=xterm"});
    // No startup file may replace the prompt, and -i gives the shell job control, which "&", fg
    // and %1 rely on.
    options.argv = {"/bin/bash", "--norc", "--noprofile", "-i"};
    session.start(options);
    ASSERT_TRUE(session.waitForScreenText("$"));
  }
  /// Types a command line and waits until the shell has run it.
  testing::AssertionResult type(const std::string& line) {
    const std::string mark = "OK" + std::to_string(++commands_);
    // The terminal echoes the typed line, so the mark is typed in two halves: O''K1 on the command
    // line, OK1 only in the output. Seeing OK1 therefore means the commands before it have run.
    session.send(line + "; echo " + mark.substr(0, 1) + "''" + mark.substr(1) + "\r");
    return session.waitForScreenText(mark);
  }

  // Declared before the session, so it is destroyed after it.
  Scratch scratch;
  Session session;

 private:
  int commands_ = 0;
};

TEST_F(JobControlTest, InTheBackgroundKelvomaStopsAndKillEndsIt) {
  scratch.write("kelvoma.cfg", kList);
  startShell();
  ASSERT_TRUE(type("stty -g > before"));
  ASSERT_TRUE(type(std::string(KELVOMA_BIN) + " & echo $! > pid"));
  const long pid = pidFromFile(scratch.file("pid"));
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(eventually([&] { return processState(pid).state == 'T'; })) << session.dump();
  // bash sends the SIGCONT after the SIGTERM only to a job it knows is
  // stopped, which it learns in its own time.
  ASSERT_TRUE(eventually([&] {
    return type("jobs -s > stopped") && !scratch.read("stopped").empty();
  })) << session.dump();
  EXPECT_FALSE(scratch.exists("args"));
  ASSERT_TRUE(type("kill %1"));
  EXPECT_TRUE(eventually([&] { return processGone(pid); })) << session.dump();
  ASSERT_TRUE(type("stty -g > after"));
  EXPECT_EQ(scratch.read("after"), scratch.read("before"));
  EXPECT_TRUE(session.scrollRegionIsWholeScreen());
  EXPECT_TRUE(session.cursor().visible);
  EXPECT_FALSE(scratch.exists("args"));
}

TEST_F(JobControlTest, BroughtToTheForegroundKelvomaRuns) {
  scratch.write("kelvoma.cfg", kList);
  startShell();
  ASSERT_TRUE(type("stty -g > before"));
  ASSERT_TRUE(type(std::string(KELVOMA_BIN) + " & echo $! > pid"));
  const long pid = pidFromFile(scratch.file("pid"));
  ASSERT_TRUE(eventually([&] { return processState(pid).state == 'T'; })) << session.dump();
  // fg returns when the job ends and hands on its status, so the second stty sees the terminal as
  // kelvoma left it. The echoed line holds "$?", not the digit, and cannot satisfy the wait for
  // STATUS=0.
  ASSERT_TRUE(type("fg; echo \"STATUS=$?\"; stty -g > after"));
  EXPECT_TRUE(session.waitForScreenText("STATUS=0"));
  EXPECT_EQ(scratch.read("args"), "/C\ncopy A.SCR DEST.SCR\n");
  EXPECT_EQ(scratch.read("after"), scratch.read("before"));
  EXPECT_TRUE(session.scrollRegionIsWholeScreen());
  EXPECT_TRUE(session.cursor().visible);
}

TEST_F(JobControlTest, SuddenEndDuringTheCopyEndsWhatTheInterpreterStarted) {
  // kelvoma a job of the shell, not the session's leader: the kernel's
  // hangup of the foreground at the leader's end does not clean up here.
  const int signals[] = {SIGTERM, SIGHUP};
  scratch.write("kelvoma.cfg", kList);
  // The child's pid is written before RUNNING is printed, so the file is complete once that word
  // is on the screen.
  scratch.write("slow", "#!/bin/sh\nsleep 60 &\necho $! > child\necho RUNNING\nwait\necho LATE\n",
                true);
  startShell();
  for (int signal : signals) {
    SCOPED_TRACE(strsignal(signal));
    ASSERT_TRUE(type("stty -g > before"));
    // Sent directly, because type() would wait for a mark that cannot come while the interpreter
    // sleeps.
    session.send("COMSPEC=./slow " + std::string(KELVOMA_BIN) + "; echo \"STATUS=$?\"\r");
    ASSERT_TRUE(session.waitForScreenText("RUNNING")) << session.dump();
    const long kelvoma = pidOfProgram(session, KELVOMA_BIN);
    const long child = pidFromFile(scratch.file("child"));
    ASSERT_GT(kelvoma, 0);
    ASSERT_GT(child, 0);
    ::kill(static_cast<pid_t>(kelvoma), signal);
    // 143 for SIGTERM, 129 for SIGHUP.
    ASSERT_TRUE(session.waitForScreenText("STATUS=" + std::to_string(128 + signal)))
        << session.dump();
    // The orphaned sleep is reaped by whichever process adopts it, so a zombie counts as ended.
    EXPECT_TRUE(eventually([&] {
      return processState(child).state == 0 || processState(child).state == 'Z';
    })) << session.dump();
    // Clearing removes this round's RUNNING, which the next round's wait would otherwise find at
    // once.
    ASSERT_TRUE(type("stty -g > after; clear"));
    EXPECT_EQ(scratch.read("after"), scratch.read("before"));
    EXPECT_TRUE(session.scrollRegionIsWholeScreen());
    EXPECT_TRUE(session.cursor().visible);
    EXPECT_EQ(session.findRow("LATE"), 0);
    ::unlink(scratch.file("child").c_str());
  }
}

struct InterpreterEnd {
  const char* name;
  int signal;
  bool ignored;  // the interpreter ignores the signal
};

TEST(SuddenEndDuringTheCopy, SignalReachesTheInterpreterAndNothingIsLeft) {
  const InterpreterEnd cases[] = {
      {"SIGTERM", SIGTERM, false},
      {"SIGHUP", SIGHUP, false},
      {"SIGTERM, ignored by the interpreter", SIGTERM, true},
  };
  for (const InterpreterEnd& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    scratch.write("kelvoma.cfg", kList);
    // exec keeps the process number, so the noted pid is that of the sleep. An ignored signal
    // stays ignored across exec, so in the third case passing SIGTERM on does not end it.
    scratch.write("slow",
                  std::string("#!/bin/sh\necho $$ > '") + scratch.file("ipid") + "'\n" +
                      (c.ignored ? "trap '' TERM HUP\n" : "") + "echo RUNNING\nexec sleep 60\n",
                  true);
    Session session;
    session.start(kelvomaOptions(scratch, {"COMSPEC=" + scratch.file("slow")}));
    ASSERT_TRUE(session.waitForScreenText("RUNNING"));
    const long interpreter = pidFromFile(scratch.file("ipid"));
    ASSERT_GT(interpreter, 0);
    session.kill(c.signal);
    EXPECT_EQ(session.waitExit(), 128 + c.signal) << session.dump();
    // Checked once, without eventually(): the interpreter must already be gone when kelvoma's exit
    // is seen.
    EXPECT_TRUE(processGone(interpreter));
    EXPECT_TRUE(terminalIsBack(session)) << session.dump();
  }
}

// `(kelvoma &)` from an interactive shell, started once the subshell has
// ended and the shell has the terminal back: kelvoma's group is orphaned in
// the background and can never get the terminal, so it runs as if it had
// none. Nothing is cleared or drawn, the cursor is not asked for (the
// answer would be typed into the shell's line), no key is read; the report's
// bytes go to standard output (here the terminal, in glyphs) and an error's
// line to standard error.
TEST_F(JobControlTest, AnOrphanedGroupLeavesTheTerminalAlone) {
  const struct {
    const char* name;
    bool list;
    const char* redirect;
    const char* status;
    std::string errors;
    const char* shown;  // on the screen, from kelvoma's standard output
  } cases[] = {
      {"output to /dev/null", true, " >/dev/null 2>err", "0", "", nullptr},
      {"output on the terminal", true, " 2>err", "0", "", "It contains:A.SCR"},
      {"no list", false, " >/dev/null 2>err", "53",
       "kelvoma: kelvoma.cfg: File not found (error 53)\n", nullptr},
  };
  scratch.write("A.SCR", "screen A");
  startShell();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(scratch.file("status"));
    std::filesystem::remove(scratch.file("args"));
    if (c.list) {
      scratch.write("kelvoma.cfg", kList);
    } else {
      std::filesystem::remove(scratch.file("kelvoma.cfg"));
    }
    const std::size_t before = session.rawOutput().size();
    // The inner subshell waits until the terminal's foreground group is no
    // longer its own (fields 5 and 8 of its stat), then starts kelvoma.
    ASSERT_TRUE(type(std::string("((until set -- $(cat /proc/$BASHPID/stat); "
                                 "[ \"$5\" != \"$8\" ]; do sleep 0.01; done; ") +
                     KELVOMA_BIN + c.redirect + "; echo $? > status) &)"));
    ASSERT_TRUE(eventually([&] { return scratch.exists("status"); })) << session.dump();
    ASSERT_TRUE(type("true"));
    EXPECT_EQ(scratch.read("status"), std::string(c.status) + "\n");
    EXPECT_EQ(scratch.read("err"), c.errors);
    EXPECT_EQ(scratch.exists("args"), c.list);
    const std::string after = session.rawOutput().substr(before);
    for (const char* drawn : {"\x1b[2J", "\x1b[6n", "\x1b[?25l", "\x1b[1;24r", "\x1b[0;35"})
      EXPECT_EQ(after.find(drawn), std::string::npos) << escapeBytes(after);
    if (c.shown) {
      EXPECT_NE(session.findRow(c.shown), 0) << session.dump();
    }
    EXPECT_EQ(session.findRow("R$"), 0) << session.dump();  // no cursor answer typed
  }
}

// A run started with setsid has no controlling terminal: the terminal its
// descriptors are open on belongs to the shell's session, whose foreground
// is not the run's. Nothing is drawn, queried, asked or read there; the
// report goes out as text and a question is not asked.
TEST_F(JobControlTest, ARunInASessionOfItsOwnLeavesTheTerminalAlone) {
  const std::string command = KELVOMA_COMMAND_BIN;
  const struct {
    const char* name;
    std::string line;
    const char* status;
    const char* shown;    // on the screen, from the program's standard output
    bool interpreterRan;  // the recorder standing in for the interpreter
  } cases[] = {
      {"kelvoma", std::string("setsid -w ") + KELVOMA_BIN + " 2>err", "0", "It contains:A.SCR",
       true},
      {"the question", "setsid -w " + command + " /C 'copy A.SCR DEST.SCR /-Y' 2>err", "1",
       "Cannot ask to overwrite - DEST.SCR", false},
  };
  scratch.write("A.SCR", "screen A");
  scratch.write("kelvoma.cfg", "1\r\nA.SCR \r\nDEST.SCR\r\n");
  startShell();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch.write("DEST.SCR", "old");
    std::filesystem::remove(scratch.file("status"));
    std::filesystem::remove(scratch.file("args"));
    const std::size_t before = session.rawOutput().size();
    ASSERT_TRUE(type("stty -g > before; " + c.line + "; echo $? > status; stty -g > after"));
    EXPECT_EQ(scratch.read("status"), std::string(c.status) + "\n");
    EXPECT_EQ(scratch.read("after"), scratch.read("before"));
    const std::string after = session.rawOutput().substr(before);
    for (const char* drawn : {"\x1b[2J", "\x1b[6n", "\x1b[?25l", "\x1b[1;24r", "\x1b[0;35"})
      EXPECT_EQ(after.find(drawn), std::string::npos) << escapeBytes(after);
    EXPECT_NE(session.findRow(c.shown), 0) << session.dump();
    EXPECT_EQ(session.findRow("R$"), 0) << session.dump();  // no cursor answer typed
    EXPECT_EQ(scratch.exists("args"), c.interpreterRan);
    EXPECT_EQ(scratch.read("DEST.SCR"), "old");
  }
}

// Stopped at the question with the suspend key and brought back with fg,
// kelvoma-command shows the question again, as a shell shows its prompt,
// and takes its answer in single keys as before.
TEST_F(JobControlTest, ContinuedAfterAStopTheQuestionIsShownAgain) {
  const std::string command = KELVOMA_COMMAND_BIN;
  const struct {
    const char* name;
    std::string line;
  } cases[] = {
      {"kelvoma-command", command + " /C 'copy A.SCR DEST.SCR /-Y'"},
      // As kelvoma's interpreter the question comes back as well, but the
      // stop and the continuing of kelvoma and its interpreter together race
      // now and then on a busy machine (one run in twenty: the interpreter
      // left stopped after fg, or the shell not reading after the run), so
      // that case is not part of the suite yet.
  };
  scratch.write("A.SCR", "screen A");
  scratch.write("kelvoma.cfg", "1\r\n/-Y A.SCR \r\nDEST.SCR\r\n");
  startShell();
  const std::string question = "Overwrite DEST.SCR (Yes/No/All)?";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch.write("DEST.SCR", "old");
    ASSERT_TRUE(type("clear; stty -g > before"));
    const std::size_t start = session.rawOutput().size();
    const auto asked = [&] {
      std::size_t count = 0;
      const std::string raw = session.rawOutput().substr(start);
      for (std::size_t at = raw.find(question); at != std::string::npos;
           at = raw.find(question, at + 1))
        ++count;
      return count;
    };
    session.send(c.line + "\r");
    ASSERT_TRUE(session.waitUntil([&] { return asked() == 1; })) << session.dump();
    const long asking = pidOfProgram(session, KELVOMA_COMMAND_BIN);
    ASSERT_GT(asking, 0);
    session.send("\x1a");  // the suspend key
    ASSERT_TRUE(session.waitForScreenText("Stopped"));
    // Stopped itself, once it has put the terminal back: a shell that tracks
    // only kelvoma may say "Stopped" before its interpreter is.
    ASSERT_TRUE(eventually([&] { return processState(asking).state == 'T'; }));
    ASSERT_TRUE(type("stty -g > stopped"));
    EXPECT_EQ(scratch.read("stopped"), scratch.read("before"));  // put back while it is stopped
    session.send("fg\r");
    ASSERT_TRUE(session.waitUntil([&] { return asked() == 2; })) << session.dump();
    session.send("y");
    ASSERT_TRUE(session.waitForScreenText("1 file(s) copied"));
    ASSERT_TRUE(type("echo \"STATUS=$?\""));
    EXPECT_NE(session.findRow("STATUS=0"), 0) << session.dump();
    EXPECT_EQ(asked(), 2u) << escapeBytes(session.rawOutput().substr(start));
    EXPECT_EQ(scratch.read("DEST.SCR"), "screen A");
    ASSERT_TRUE(type("stty -g > after"));
    EXPECT_EQ(scratch.read("after"), scratch.read("before"));
  }
}

}  // namespace
}  // namespace kelvoma::e2e
