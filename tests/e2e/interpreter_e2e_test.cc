// The copy command run through the command interpreter on a real terminal:
// which interpreter runs, what it is given, what it inherits, where its
// output lands, and the terminal handed over and taken back around it.
#include <gtest/gtest.h>
#include <termios.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "process_checks.h"
#include "terminal_checks.h"

namespace kelvoma::e2e {
namespace {

// Count 3 at noon picks entry 2: the command is "copy B.SCR DEST.DAT".
const std::string kList = "3\r\nA.SCR \r\nB.SCR \r\nC.SCR \r\nDEST.DAT\r\n";
std::string shownRule() {
  std::string rule;
  for (int i = 0; i < 68; ++i) rule += "\u2550";
  return rule;
}

std::string reportLine(const std::string& message) {
  return message + " in line No line number in module KELVOMA  at address 1000:00F0";
}

/// An interpreter stand-in that notes its arguments in `args` and the
/// files behind its open descriptors in `fds`, one a line, and succeeds.
std::string fdRecorder(const Scratch& scratch, const std::string& name) {
  scratch.write(name,
                "#!/bin/sh\n"
                "for a; do printf '%s\\n' \"$a\"; done > '" +
                    scratch.file("args") +
                    "'\n"
                    "for f in /proc/$$/fd/*; do readlink \"$f\"; done > '" +
                    scratch.file("fds") + "'\nexit 0\n",
                true);
  return scratch.file(name);
}

TEST(Interpreter, BundledInterpreterCopiesAndItsWordsLandBelowTheReport) {
  Scratch scratch;
  scratch.write("kelvoma.cfg", kList);
  scratch.write("B.SCR", "the B screen");
  scratch.write("DEST.DAT", "old screen");
  Session session;
  session.start(kelvomaOptions(scratch));
  EXPECT_EQ(session.waitExit(), 0) << session.dump();
  EXPECT_EQ(scratch.read("DEST.DAT"), "the B screen");
  EXPECT_EQ(session.row(1), "New screen is located in:DEST.DAT");
  EXPECT_EQ(session.row(2), "It contains:B.SCR");
  EXPECT_EQ(session.row(6), "        1 file(s) copied") << session.dump();
  EXPECT_EQ(session.cursor().row, 7);
  // The cursor was shown for the interpreter, which writes where it stands.
  const std::string raw = session.rawOutput();
  const std::size_t shown = raw.find("\x1b[?25h");
  EXPECT_LT(shown, raw.find("1 file(s) copied"));
  EXPECT_TRUE(terminalIsBack(session)) << session.dump();
}

TEST(Interpreter, ComspecGetsSlashCAndTheCommandAndNoOpenListFile) {
  Scratch scratch;
  // No shell stands between: what a shell would act on arrives as it is.
  scratch.write("kelvoma.cfg", "3\r\nA \r\nB;$(touch shell)|`x` * \r\nC \r\n\"D E\"\r\n");
  // The value is taken as it is, trailing blank included.
  const std::string interpreter = fdRecorder(scratch, "rec ");
  Session session;
  session.start(kelvomaOptions(scratch, {"COMSPEC=" + interpreter}));
  EXPECT_EQ(session.waitExit(), 0) << session.dump();
  EXPECT_EQ(scratch.read("args"), "/C\ncopy B;$(touch shell)|`x` * \"D E\"\n");
  EXPECT_FALSE(scratch.exists("shell"));
  // The list file stays open while the interpreter runs, but it and the
  // program's own terminal descriptor are not inherited.
  const std::string fds = scratch.read("fds");
  EXPECT_EQ(fds.find("kelvoma.cfg"), std::string::npos) << fds;
  EXPECT_EQ(fds.find("/dev/tty\n"), std::string::npos) << fds;
  EXPECT_NE(fds.find("/dev/pts/"), std::string::npos) << fds;
}

// An interpreter that gives no reason of its own: with the report going to
// a file, the line on standard error says how it ended, and the run ends
// with status 3. The descriptor
// for the reason is kelvoma's own, whatever KELVOMA_REASON_FD it inherited.
TEST(Interpreter, AnInterpreterThatGivesNoReasonIsToldByHowItEnded) {
  const struct {
    const char* name;
    const char* ends;  ///< the interpreter's last line
    const char* said;
  } kCases[] = {
      {"a status", "exit 7", "the interpreter ended with status 7"},
      {"a signal", "kill -9 $$", "the interpreter was ended by signal 9"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    scratch.write("kelvoma.cfg", kList);
    scratch.write("DEST.DAT", "old screen");
    scratch.write("fails.sh",
                  std::string("#!/bin/sh\nprintf '%s' \"$KELVOMA_REASON_FD\" > '") +
                      scratch.file("reason-fd") + "'\n" + c.ends + "\n",
                  true);
    Options options =
        kelvomaOptions(scratch, {"COMSPEC=" + scratch.file("fails.sh"), "KELVOMA_REASON_FD=99"});
    options.stdoutPath = scratch.file("out");
    options.stderrPath = scratch.file("err");
    Session session;
    session.start(options);
    EXPECT_EQ(session.waitExit(), 3) << scratch.read("out");
    EXPECT_EQ(scratch.read("err"),
              std::string("kelvoma: copy B.SCR DEST.DAT: ") + c.said + " (status 3)\n");
    EXPECT_NE(scratch.read("reason-fd"), "99");
    EXPECT_EQ(scratch.read("DEST.DAT"), "old screen");
  }
}

TEST(Interpreter, LowerCaseComspecIsNotUsed) {
  Scratch scratch;
  scratch.write("kelvoma.cfg", kList);
  scratch.write("B.SCR", "b");
  Session session;
  session.start(kelvomaOptions(scratch, {"comspec=" + scratch.recorder()}));
  EXPECT_EQ(session.waitExit(), 0) << session.dump();
  EXPECT_FALSE(scratch.exists("args"));
  EXPECT_EQ(scratch.read("DEST.DAT"), "b");  // the bundled interpreter copied
}

TEST(Interpreter, TerminalSettingsArePutBackForItAndAfterIt) {
  Scratch scratch;
  scratch.write("kelvoma.cfg", kList);
  // The interpreter sees the terminal as the user had it, and changes it.
  scratch.write("stty.sh",
                "#!/bin/sh\nstty -a > '" + scratch.file("seen") + "'\nstty tostop -echoe\n", true);
  Session session;
  session.start(kelvomaOptions(scratch, {"COMSPEC=" + scratch.file("stty.sh")}));
  EXPECT_EQ(session.waitExit(), 0) << session.dump();
  const std::string seen = scratch.read("seen");
  EXPECT_NE(seen.find(" echo "), std::string::npos) << seen;
  EXPECT_NE(seen.find(" icanon "), std::string::npos) << seen;
  // What the interpreter left is not taken for the user's settings: the end
  // puts back those kelvoma found.
  EXPECT_EQ(session.terminalSettings().c_lflag, session.initialTerminalSettings().c_lflag);
}

struct CursorCase {
  const char* name;
  const char* move;  // where the interpreter leaves the cursor
  int row, column;   // where the program's cursor ends up
  int firstRowWith;  // the row that then holds the first label
};

TEST(Interpreter, CursorIsAdoptedAndTheKeyLineScrollsTheViewport) {
  const CursorCase cases[] = {
      {"in the viewport", "\\033[10;5H", 10, 5, 1},
      {"on the key line", "\\033[25;17H", 24, 1, 0},
  };
  for (const CursorCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    scratch.write("kelvoma.cfg", kList);
    scratch.write("move.sh", std::string("#!/bin/sh\nprintf '\\033[25;1HKEY") + c.move + "'\n",
                  true);
    Session session;
    session.start(kelvomaOptions(scratch, {"COMSPEC=" + scratch.file("move.sh")}));
    EXPECT_EQ(session.waitExit(), 0) << session.dump();
    EXPECT_EQ(session.cursor().row, c.row) << session.dump();
    EXPECT_EQ(session.cursor().col, c.column) << session.dump();
    EXPECT_EQ(session.findRow("New screen is located in:"), c.firstRowWith) << session.dump();
    EXPECT_EQ(session.row(1),
              c.firstRowWith == 1 ? "New screen is located in:DEST.DAT" : "It contains:B.SCR");
    // The key line keeps what the interpreter wrote there; on a scroll the
    // viewport's new bottom row is blank.
    EXPECT_EQ(session.row(25), "KEY");
    if (c.firstRowWith == 0) {
      EXPECT_EQ(session.row(24), "");
    }
    EXPECT_TRUE(terminalIsBack(session));
  }
}

struct StartFailure {
  const char* name;
  std::string interpreter;  // a name in the scratch directory
  bool create, executable;
};

TEST(Interpreter, InterpreterThatCannotStartIsReportedAfterTheTakeOver) {
  const StartFailure failures[] = {
      {"missing file", "none", false, false},
      {"not executable", "plain", true, false},
      {"a directory", "dir", false, false},
  };
  for (const StartFailure& f : failures) {
    SCOPED_TRACE(f.name);
    Scratch scratch;
    scratch.write("kelvoma.cfg", kList);
    if (f.create) scratch.write(f.interpreter, "#!/bin/sh\n", f.executable);
    if (std::string(f.name) == "a directory")
      std::filesystem::create_directory(scratch.file(f.interpreter));
    Session session;
    session.start(kelvomaOptions(scratch, {"COMSPEC=" + scratch.file(f.interpreter)}));
    // The report line is 84 characters long and wraps onto row 8.
    ASSERT_TRUE(session.waitForText(10, "Hit any key to return to system"));
    EXPECT_EQ(session.row(5), shownRule());
    EXPECT_EQ(session.row(6), "");
    EXPECT_EQ(session.rowUntrimmed(7) + session.row(8), reportLine("Illegal function call"));
    EXPECT_EQ(session.row(9), "");
    ASSERT_TRUE(waitForKeyWait(session));
    session.send("k");
    EXPECT_EQ(session.waitExit(), 5) << session.dump();
    // The terminal was taken back (its cursor asked for) before the report.
    const std::string raw = session.rawOutput();
    const std::size_t asked = raw.find("\x1b[6n");
    ASSERT_NE(asked, std::string::npos);
    EXPECT_LT(asked, raw.find("Illegal function call"));
    EXPECT_TRUE(terminalIsBack(session));
  }
}

// The limit itself (124 bytes run, 125 refused) is held by the unit tests;
// here, on a real terminal, a command one byte over it is refused before
// anything is handed over.
TEST(Interpreter, CommandOverTheLimitIsRefusedBeforeTheHandOver) {
  Scratch scratch;
  // "copy " + entry + "D": 125 bytes.
  const std::string entry(119, 'x');
  scratch.write("kelvoma.cfg", "1\r\n" + entry + "\r\nD\r\n");
  Session session;
  session.start(kelvomaOptions(scratch, {"COMSPEC=" + scratch.recorder()}));
  ASSERT_TRUE(session.waitForScreenText("Hit any key to return to system"));
  ASSERT_TRUE(waitForKeyWait(session));
  session.send("k");
  EXPECT_EQ(session.waitExit(), 5) << session.dump();
  EXPECT_FALSE(scratch.exists("args"));
  // The cursor was never shown nor asked for before the report.
  const std::string raw = session.rawOutput();
  const std::size_t report = raw.find("Illegal function call");
  ASSERT_NE(report, std::string::npos);
  EXPECT_EQ(raw.find("\x1b[6n"), std::string::npos);
  EXPECT_EQ(raw.rfind("\x1b[?25h", report), std::string::npos);
  const int at = session.findRow("Illegal function call");
  EXPECT_EQ(session.row(at - 1), "");
  EXPECT_EQ(session.row(at - 2), shownRule());
}

// An interpreter killed at its question cannot put the terminal's settings
// back itself; kelvoma puts back those it noted before the interpreter ran,
// also when its own output goes to a file or a pipe.
TEST(InterpreterE2eTest, AnInterpreterKilledAtItsQuestionLeavesTheTerminalAsItWas) {
  const struct {
    const char* name;
    bool toFile;  // else through a pipe to cat
    int status;   // kelvoma's, or the pipeline's (cat's)
  } cases[] = {{"output to a file", true, 3}, {"output through a pipe", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    scratch.write("kelvoma.cfg", "1\r\n/-Y A.SCR \r\nDEST.SCR\r\n");
    scratch.write("A.SCR", "screen A");
    scratch.write("DEST.SCR", "old");
    Options options = kelvomaOptions(scratch);
    if (c.toFile) {
      options.stdoutPath = scratch.file("out.txt");
    } else {
      options.argv = {"/bin/sh", "-c", std::string(KELVOMA_BIN) + " | cat > out.txt"};
    }
    Session session;
    session.start(options);
    ASSERT_TRUE(session.waitForScreenText("Overwrite DEST.SCR (Yes/No/All)?"));
    const long command = pidOfProgram(session, KELVOMA_COMMAND_BIN);
    ASSERT_GT(command, 0);
    ASSERT_TRUE(eventually([&] { return (session.terminalSettings().c_lflag & ICANON) == 0; }))
        << "the question takes single keys";
    ASSERT_EQ(::kill(static_cast<pid_t>(command), SIGKILL), 0);
    EXPECT_EQ(session.waitExit(), c.status);
    EXPECT_EQ(session.terminalSettings().c_lflag, session.initialTerminalSettings().c_lflag);
    EXPECT_EQ(scratch.read("DEST.SCR"), "old");
  }
}

}  // namespace
}  // namespace kelvoma::e2e
