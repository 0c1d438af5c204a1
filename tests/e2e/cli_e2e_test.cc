// kelvoma's command line on a real terminal: the answers that make no run
// (help, version, usage errors) leave the screen file, the terminal and the
// interpreter alone; --check explains lists on the real file system and
// names the pick that a run at the same frozen time makes.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"
#include "terminal_checks.h"

namespace kelvoma::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const std::string kList = "3\r\nA.SCR \r\nB.SCR \r\nC.SCR \r\nSCREEN.DAT\r\n";

/// A scratch directory with kList, its three screens and the old screen.
void writeScreens(const Scratch& scratch, const std::string& list = kList) {
  scratch.write("kelvoma.cfg", list);
  for (const char* name : {"A.SCR", "B.SCR", "C.SCR"}) scratch.write(name, name);
  scratch.write("SCREEN.DAT", "old screen");
}

struct Ran {
  int status;
  std::string out;
  std::string err;
  std::string terminal;  ///< every byte kelvoma sent to the terminal
};

/// kelvoma with `arguments` at a frozen `clock`, standard output and error
/// in files unless `outputToTerminal`; the interpreter is the recorder.
Ran runKelvoma(const Scratch& scratch, std::vector<std::string> arguments,
               const std::string& clock = kNoon, bool outputToTerminal = false) {
  Options options = kelvomaOptions(scratch, {"COMSPEC=" + scratch.recorder()});
  options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
  options.fakeTime = clock;
  if (!outputToTerminal) options.stdoutPath = scratch.file("out");
  options.stderrPath = scratch.file("err");
  Session session;
  session.start(options);
  Ran ran{session.waitExit(), "", scratch.read("err"), session.rawOutput()};
  if (!outputToTerminal) ran.out = scratch.read("out");
  EXPECT_TRUE(terminalIsBack(session)) << session.dump();
  return ran;
}

TEST(CommandLine, AnswersMakeNoRun) {
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string out;  ///< how standard output starts
    std::string err;  ///< all of standard error
  } kCases[] = {
      {{"--help"}, 0, "Usage: kelvoma [-C DIR] [--check [--at HH:MM[:SS[.cc]]]]\n", ""},
      {{"-h"}, 0, "Usage: kelvoma ", ""},
      {{"--version"}, 0, "kelvoma " KELVOMA_VERSION "\n", ""},
      {{"-V"}, 0, "kelvoma " KELVOMA_VERSION "\n", ""},
      {{"--bogus"}, 2, "", "kelvoma: unknown option '--bogus'\nTry 'kelvoma --help'.\n"},
      {{"SCREEN.DAT"}, 2, "", "kelvoma: unexpected argument 'SCREEN.DAT'\nTry 'kelvoma --help'.\n"},
      {{"--", "--check"}, 2, "", "kelvoma: unexpected argument '--check'\nTry 'kelvoma --help'.\n"},
      // A directory that cannot be entered: its error before the terminal is touched.
      {{"-C", "nowhere"}, 76, "", "kelvoma: nowhere: Path not found (error 76)\n"},
      {{"--directory=nowhere", "--check"}, 76, "", "kelvoma: nowhere: Path not found (error 76)\n"},
      {{"--check", "--at", "noon"},
       2,
       "",
       "kelvoma: invalid time 'noon' for '--at': give HH:MM[:SS[.cc]], 00:00 to "
       "23:59:59.99\nTry 'kelvoma --help'.\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.arguments.front());
    Scratch scratch;
    writeScreens(scratch);
    Ran ran = runKelvoma(scratch, c.arguments);
    EXPECT_EQ(ran.status, c.status);
    if (c.out.empty()) {
      EXPECT_EQ(ran.out, "");
    } else {
      EXPECT_THAT(ran.out, StartsWith(c.out));
    }
    EXPECT_EQ(ran.err, c.err);
    // Nothing reached the terminal, no interpreter ran, the screen is the old one.
    EXPECT_EQ(ran.terminal, "") << escapeBytes(ran.terminal);
    EXPECT_FALSE(scratch.exists("args"));
    EXPECT_EQ(scratch.read("SCREEN.DAT"), "old screen");
  }
}

// -C DIR runs as if started in DIR: the list, the names of the copy and the
// interpreter's working directory are DIR's, and the check reads the same
// list, naming it with DIR.
TEST(CommandLine, DirectoryOptionRunsAndChecksThere) {
  Scratch scratch;
  std::filesystem::create_directories(scratch.file("sub/dir"));
  for (const char* name : {"kelvoma.cfg", "A.SCR", "B.SCR", "C.SCR", "SCREEN.DAT"})
    scratch.write(std::string("sub/dir/") + name,
                  name == std::string("kelvoma.cfg") ? kList : name);
  scratch.write("B.SCR", "the wrong B");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-C", "sub/dir", "--check", "--at", "12:00"},
        std::vector<std::string>{"-Csub", "--directory", "dir", "--check", "--at=12:00"}}) {
    Options options = kelvomaOptions(scratch);
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.stdoutPath = scratch.file("out");
    Session session;
    session.start(options);
    EXPECT_EQ(session.waitExit(), 0) << session.dump();
    EXPECT_THAT(scratch.read("out"), StartsWith("sub/dir/kelvoma.cfg, as a run reads it:\n"));
    EXPECT_THAT(scratch.read("out"), HasSubstr("\"copy B.SCR SCREEN.DAT\""));
  }
  Options options = kelvomaOptions(scratch);
  options.argv.insert(options.argv.end(), {"-C", "sub/dir", "--"});
  options.stdoutPath = scratch.file("out");
  options.stderrPath = scratch.file("err");
  Session session;
  session.start(options);
  EXPECT_EQ(session.waitExit(), 0) << session.dump();
  EXPECT_EQ(scratch.read("sub/dir/SCREEN.DAT"), "B.SCR");
  EXPECT_FALSE(scratch.exists("SCREEN.DAT"));
  EXPECT_THAT(scratch.read("out"), HasSubstr("1 file(s) copied"));
  EXPECT_EQ(scratch.read("err"), "");
}

TEST(CommandLine, HelpOnTheTerminalIsPlainText) {
  Scratch scratch;
  writeScreens(scratch);
  Ran ran = runKelvoma(scratch, {"--help"}, kNoon, true);
  EXPECT_EQ(ran.status, 0);
  EXPECT_THAT(ran.terminal, HasSubstr("Usage: kelvoma"));
  EXPECT_EQ(ran.terminal.find('\x1b'), std::string::npos) << escapeBytes(ran.terminal);
  EXPECT_EQ(scratch.read("SCREEN.DAT"), "old screen");
}

TEST(CommandLine, AnswerThatCannotBeWrittenIsNoSuccess) {
  Scratch scratch;
  writeScreens(scratch);
  Options options = kelvomaOptions(scratch);
  options.argv.push_back("--check");
  options.stdoutPath = "/dev/full";
  options.stderrPath = scratch.file("err");
  Session session;
  session.start(options);
  EXPECT_EQ(session.waitExit(), 57);
  EXPECT_EQ(scratch.read("err"), "kelvoma: standard output: write failed\n");
}

TEST(CommandLine, InterpreterAnswersItsOptionsAsKelvomaDoes) {
  const std::string usage = "Usage: kelvoma-command [/C command]\n";
  const struct {
    const char* argument;
    int status;
    std::string out;  // the whole output, or for the help its first line
    std::string err;
  } kCases[] = {
      {"--help", 0, usage, ""},
      {"-h", 0, usage, ""},
      {"/?", 0, usage, ""},  // the DOS habit
      {"--version", 0, "kelvoma-command " KELVOMA_VERSION "\n", ""},
      {"-V", 0, "kelvoma-command " KELVOMA_VERSION "\n", ""},
      {"--bogus", 1, "", usage + "Try 'kelvoma-command --help'.\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.argument);
    Scratch scratch;
    Options options({KELVOMA_COMMAND_BIN, c.argument});
    options.workingDirectory = scratch.path();
    options.stdoutPath = scratch.file("out");
    options.stderrPath = scratch.file("err");
    Session session;
    session.start(options);
    EXPECT_EQ(session.waitExit(), c.status);
    const std::string out = scratch.read("out");
    if (c.out == usage) {
      EXPECT_THAT(out, ::testing::AllOf(::testing::StartsWith(usage),
                                        ::testing::EndsWith("See kelvoma-command(1).\n")));
    } else {
      EXPECT_EQ(out, c.out);
    }
    EXPECT_EQ(scratch.read("err"), c.err);
  }
}

TEST(Check, ExplainsListsOnTheFileSystem) {
  const struct {
    const char* name;
    std::string list;
    int status;
    std::string said;
  } kCases[] = {
      {"a good list", kList, 0, "No problems found.\n"},
      {"LF line ends", "3\nA.SCR \nB.SCR \nC.SCR \nSCREEN.DAT\n", 4,
       "problem: 5 line ends are a lone LF"},
      {"a byte-order mark", "\xEF\xBB\xBF" + kList, 4,
       "problem: the list starts with a UTF-8 byte-order mark"},
      {"a count larger than the entries", "4\r\nA.SCR \r\nB.SCR \r\nC.SCR \r\nSCREEN.DAT\r\n", 4,
       "problem: the count is 4 but 3 entry lines follow: of the runs over a day, 25.0% end "
       "with error 62"},
      {"a count smaller than the entries", "2\r\nA.SCR \r\nB.SCR \r\nC.SCR \r\nSCREEN.DAT\r\n", 0,
       "note: the count is 2 but 3 entry lines follow: 1 of the 3 entries is never picked (the "
       "first is entry 3)"},
      {"a missing blank", "3\r\nA.SCR \r\nB.SCR\r\nC.SCR \r\nSCREEN.DAT\r\n", 4,
       "entry 2, \"B.SCR\", and the destination join without a blank"},
      {"a long command", "1\r\n" + std::string(120, 'L') + " \r\nSCREEN.DAT\r\n", 5,
       "makes a command of 136 bytes, more than 124"},
      {"a missing source", "3\r\nA.SCR \r\nscreens\\b.scr \r\nC.SCR \r\nSCREEN.DAT\r\n", 4,
       "entry 2, \"screens\\b.scr \", names \"screens\\b.scr\": kelvoma-command ends with "
       "\"File not found - screens\\b.scr\"\n"},
      {"a source in another case and a backslash", "1\r\nsub\\x.scr \r\nSCREEN.DAT\r\n", 0,
       "No problems found.\n"},
      {"a destination directory that does not exist", "1\r\nA.SCR \r\nNONE\\SCREEN.DAT\r\n", 4,
       "the destination line gives the name \"NONE\\SCREEN.DAT\": kelvoma-command ends with "
       "\"Path not found\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    writeScreens(scratch, c.list);
    ASSERT_EQ(::mkdir(scratch.file("SUB").c_str(), 0755), 0);
    scratch.write("SUB/X.SCR", "x");
    Ran ran = runKelvoma(scratch, {"--check"});
    EXPECT_EQ(ran.status, c.status) << ran.out;
    EXPECT_THAT(ran.out, HasSubstr(c.said));
    EXPECT_EQ(ran.terminal, "") << escapeBytes(ran.terminal);
    EXPECT_FALSE(scratch.exists("args"));
    EXPECT_EQ(scratch.read("SCREEN.DAT"), "old screen");
  }
}

TEST(Check, NamesAreShownInTheLocalesCharacterSet) {
  const struct {
    const char* locale;
    const char* destination;
  } kCases[] = {
      {"LC_ALL=C.UTF-8", "  destination  \"\u2550SCREEN\u00e9<ESC>[2J\"\n"},
      {"LC_ALL=C", "  destination  \"<CD>SCREEN<82><ESC>[2J\"\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.locale);
    Scratch scratch;
    writeScreens(scratch, "1\r\nA.SCR \r\n\xCDSCREEN\x82\x1b[2J\r\n");
    Options options = kelvomaOptions(scratch, {c.locale});
    options.argv.push_back("--check");
    options.stdoutPath = scratch.file("out");
    Session session;
    session.start(options);
    session.waitExit();
    EXPECT_THAT(scratch.read("out"), HasSubstr(c.destination));
    EXPECT_EQ(scratch.read("out").find('\x1b'), std::string::npos);
  }
}

TEST(Check, UnreadableListGivesTheErrorNumberOfARun) {
  Scratch scratch;
  Ran ran = runKelvoma(scratch, {"--check"});
  EXPECT_EQ(ran.status, 53);
  EXPECT_THAT(ran.out, HasSubstr("kelvoma.cfg cannot be opened: error 53 \"File not found\""));
}

TEST(Check, DestinationDirectoryWithoutWritePermission) {
  if (::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) != 0)
    GTEST_SKIP() << "cannot drop root rights";
  Scratch scratch;
  ::chmod(scratch.path().c_str(), 0755);
  ASSERT_EQ(::mkdir(scratch.file("OUT").c_str(), 0755), 0);
  writeScreens(scratch, "1\r\nA.SCR \r\nOUT\\SCREEN.DAT\r\n");
  scratch.write("OUT/SCREEN.DAT", "old screen");
  ::chmod(scratch.file("OUT/SCREEN.DAT").c_str(), 0666);
  // The checking user's own file, which a replace would keep as it is.
  if (::geteuid() == 0 && ::chown(scratch.file("OUT/SCREEN.DAT").c_str(), 65534, 65534) != 0)
    GTEST_SKIP() << "cannot give the file to the unprivileged user";
  ::chmod(scratch.file("OUT").c_str(), 0555);
  Options options = kelvomaOptions(scratch);
  options.argv.push_back("--check");
  options.fakeTime.clear();
  if (::geteuid() == 0)
    options.argv.insert(options.argv.begin(),
                        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  options.stdoutPath = scratch.file("out");
  ::chmod(scratch.path().c_str(), 0777);  // for the unprivileged user's output file
  Session session;
  session.start(options);
  EXPECT_EQ(session.waitExit(), 4);
  EXPECT_THAT(scratch.read("out"),
              HasSubstr("kelvoma-command ends with \"Access denied\"; the copy makes a new file in "
                        "the directory \"" +
                        scratch.file("OUT") + "\", which it may not write"));
  EXPECT_EQ(scratch.read("OUT/SCREEN.DAT"), "old screen");
}

/// kelvoma with `arguments` and the bundled interpreter (or the COMSPEC in
/// `env`), standard input from /dev/null and the output to files.
Ran runBundled(const Scratch& scratch, std::vector<std::string> arguments,
               std::vector<std::string> env = {}) {
  Options options = kelvomaOptions(scratch, std::move(env));
  options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
  options.stdinPath = "/dev/null";
  options.stdoutPath = scratch.file("out");
  options.stderrPath = scratch.file("err");
  Session session;
  session.start(options);
  const int status = session.waitExit();
  return {status, scratch.read("out"), scratch.read("err"), session.rawOutput()};
}

// The lists the check once called sound while their runs failed, and the one
// it died on.
TEST(Check, FlagsWhatTheRunRefuses) {
  const struct {
    const char* name;
    std::string list;
    std::vector<std::string> env;
    int checkStatus;
    std::string said;
    int runStatus;
  } kCases[] = {
      {"the entry is the destination",
       "1\r\nA.SCR \r\nA.SCR\r\n",
       {},
       4,
       "kelvoma-command ends with \"File cannot be copied onto itself\"",
       3},
      {"the entry's own directory",
       "1\r\nSUB\\X.SCR \r\nSUB\r\n",
       {},
       4,
       "kelvoma-command ends with \"File cannot be copied onto itself\"",
       3},
      {"an empty destination line",
       "1\r\nA.SCR \r\n\r\n",
       {},
       4,
       "entry 1, \"A.SCR \", with the destination left out: kelvoma-command ends with \"File "
       "cannot be copied onto itself\"",
       3},
      {"a FIFO no one reads",
       "1\r\nA.SCR \r\nPIPE\r\n",
       {},
       4,
       "is a FIFO: the copy is made only while a reader has it open",
       3},
      {"a command past the longest string",
       "1\r\n" + std::string(32762, 'A') + "\r\nD\r\n",
       {},
       5,
       "reported as \"Illegal function call in line No line number in module KELVOMA  at address "
       "1000:0084\"",
       5},
      {"an interpreter that cannot be started",
       "1\r\nA.SCR \r\nSCREEN.DAT\r\n",
       {"COMSPEC=/nonexistent"},
       5,
       "problem: the interpreter \"/nonexistent\", which COMSPEC names, cannot be started: it "
       "does not exist; every run that copies ends with error 5 \"Illegal function call\"",
       5},
      // The kernel, not the file's mode, decides whether an interpreter starts.
      {"an interpreter with neither a #! line nor a program header",
       "1\r\nA.SCR \r\nSCREEN.DAT\r\n",
       {"COMSPEC=./NOHEADER"},
       5,
       "cannot be started: it starts with neither a #! line nor the header of a program the "
       "system runs; every run that copies ends with error 5 \"Illegal function call\"",
       5},
      {"an interpreter whose #! line names no file",
       "1\r\nA.SCR \r\nSCREEN.DAT\r\n",
       {"COMSPEC=./NOSHELL"},
       5,
       "cannot be started: the interpreter its #! line names, \"/nonexistent/sh\", does not "
       "exist; every run",
       5},
      {"an interpreter whose #! line ends with CR LF",
       "1\r\nA.SCR \r\nSCREEN.DAT\r\n",
       {"COMSPEC=./CRLF"},
       5,
       "the interpreter its #! line names, \"/bin/sh<CR>\", does not exist",
       5},
      {"a drive that is set but not absolute",
       "1\r\nC:\\A.SCR \r\nSCREEN.DAT\r\n",
       {"KELVOMA_DRIVE_C=../bbs"},
       4,
       "names \"C:\\A.SCR\" (drive C: maps to no directory: KELVOMA_DRIVE_C is \"../bbs\", which "
       "is not an absolute directory)",
       3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    writeScreens(scratch, c.list);
    ASSERT_EQ(::mkdir(scratch.file("SUB").c_str(), 0755), 0);
    scratch.write("SUB/X.SCR", "x");
    ASSERT_EQ(::mkfifo(scratch.file("PIPE").c_str(), 0644), 0);
    for (const auto& [name, text] :
         {std::pair{"NOHEADER", "exit 0\n"}, std::pair{"NOSHELL", "#!/nonexistent/sh\nexit 0\n"},
          std::pair{"CRLF", "#!/bin/sh\r\nexit 0\r\n"}}) {
      scratch.write(name, text);
      ASSERT_EQ(::chmod(scratch.file(name).c_str(), 0755), 0);
    }
    Ran check = runBundled(scratch, {"--check", "--at", "12:00:00"}, c.env);
    EXPECT_EQ(check.status, c.checkStatus) << check.out;
    EXPECT_THAT(check.out, HasSubstr(c.said));
    Ran ran = runBundled(scratch, {}, c.env);
    EXPECT_EQ(ran.status, c.runStatus) << ran.out;
    EXPECT_EQ(scratch.read("SCREEN.DAT"), "old screen");
  }
}

/// /bin/true with `edit` applied to its bytes; "" when it cannot be read.
std::string editedProgram(const std::function<void(std::string&)>& edit) {
  std::string bytes = readFile("/bin/true");
  if (bytes.size() > 64) edit(bytes);
  return bytes;
}

/// /bin/true whose loader (its PT_INTERP) is a file that does not exist;
/// "" when it names none.
std::string programWithoutItsLoader() {
  std::string found;
  editedProgram([&](std::string& bytes) {
    std::uint64_t table = 0;
    std::uint16_t size = 0, count = 0;
    std::memcpy(&table, bytes.data() + 32, sizeof table);
    std::memcpy(&size, bytes.data() + 54, sizeof size);
    std::memcpy(&count, bytes.data() + 56, sizeof count);
    for (std::uint16_t i = 0; i < count; ++i) {
      const std::size_t entry = table + std::size_t{i} * size;
      if (entry + 40 > bytes.size()) return;
      std::uint32_t type = 0;
      std::uint64_t offset = 0, length = 0;
      std::memcpy(&type, bytes.data() + entry, sizeof type);
      std::memcpy(&offset, bytes.data() + entry + 8, sizeof offset);
      std::memcpy(&length, bytes.data() + entry + 32, sizeof length);
      if (type != 3 || length < 4 || offset + length > bytes.size()) continue;  // PT_INTERP
      std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), length - 1, 'x');
      bytes[offset] = '/';
      found = bytes;
    }
  });
  return found;
}

// Why the interpreter does not start, as the check tells it, for each way a
// start fails; and the run indeed ends with the error the check names.
TEST(Check, TellsWhyTheInterpreterDoesNotStart) {
  const std::string otherMachine = editedProgram([](std::string& bytes) {
    bytes[18] = static_cast<char>(bytes[18] == '\x15' ? '\x16' : '\x15');
    bytes[19] = 0;
  });
  const struct {
    const char* name;
    std::string comspec;  ///< relative to the list's directory
    std::string holds;    ///< what SHELL holds, made with `mode`; "" for none
    mode_t mode;
    bool heldForWriting;  ///< SHELL open for writing while it is judged and run
    std::string why;
  } kCases[] = {
      {"a directory", "./SUB", "", 0, false, "it is not a regular file"},
      {"a file without execute permission", "./SHELL", "#!/bin/sh\n", 0644, false,
       "it is not executable"},
      {"a path through a file", "./A.SCR/sh", "", 0, false,
       "a component of its path is not a directory"},
      {"a link to itself", "./LOOP", "", 0, false,
       "too many symbolic links or #! interpreters stand in a row on its way"},
      {"a name too long", "./" + std::string(300, 'N'), "", 0, false,
       "the system refuses to start it"},
      {"an empty #! line", "./SHELL", "#!\nexit 0\n", 0755, false,
       "its #! line names no interpreter the system can read"},
      {"a #! line naming a file without execute permission", "./SHELL", "#!./A.SCR\n", 0755, false,
       "the interpreter its #! line names, \"./A.SCR\", is not an executable file"},
      {"a #! line naming a file that does not start", "./SHELL", "#!./NOHEADER\n", 0755, false,
       "the interpreter its #! line names, \"./NOHEADER\", cannot be started itself"},
      {"six scripts in a row", "./SHELL", "#!./CHAIN5\n", 0755, false,
       "too many symbolic links or #! interpreters stand in a row on its way"},
      {"a program for another machine", "./SHELL", otherMachine, 0755, false,
       "it is a program for another kind of machine, or of a form the system does not run"},
      {"a program whose loader is missing", "./SHELL", programWithoutItsLoader(), 0755, false,
       "a file it needs to start, such as its loader, does not exist"},
      {"a program open for writing", "./SHELL", "#!/bin/sh\nexit 0\n", 0755, true,
       "it is open for writing"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.mode != 0 && c.holds.empty()) {
      ADD_FAILURE() << "no program of that kind can be made from /bin/true here";
      continue;
    }
    Scratch scratch;
    writeScreens(scratch, "1\r\nA.SCR \r\nSCREEN.DAT\r\n");
    ASSERT_EQ(::mkdir(scratch.file("SUB").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("LOOP", scratch.file("LOOP").c_str()), 0);
    scratch.write("NOHEADER", "exit 0\n", true);
    scratch.write("CHAIN1", "#!/bin/sh\nexit 0\n", true);
    for (int level = 2; level <= 5; ++level)
      scratch.write("CHAIN" + std::to_string(level), "#!./CHAIN" + std::to_string(level - 1) + "\n",
                    true);
    int held = -1;
    if (c.mode != 0) {
      scratch.write("SHELL", c.holds);
      ASSERT_EQ(::chmod(scratch.file("SHELL").c_str(), c.mode), 0);
      if (c.heldForWriting) held = ::open(scratch.file("SHELL").c_str(), O_WRONLY | O_CLOEXEC);
    }
    const std::vector<std::string> env = {"COMSPEC=" + c.comspec};
    Ran check = runBundled(scratch, {"--check", "--at", "12:00:00"}, env);
    EXPECT_EQ(check.status, 5) << check.out;
    EXPECT_THAT(check.out, HasSubstr(", which COMSPEC names, cannot be started: " + c.why +
                                     "; every run that copies ends with error 5 \"Illegal "
                                     "function call\""));
    Ran ran = runBundled(scratch, {}, env);
    EXPECT_EQ(ran.status, 5) << ran.out;
    EXPECT_EQ(scratch.read("SCREEN.DAT"), "old screen");
    if (held >= 0) ::close(held);
  }
}

// An interpreter in a directory the user may not search, as the second
// user sees it: the check says so, and the run ends with the error it names.
TEST(Check, AnInterpreterInADirectoryTheUserMayNotSearch) {
  if (::geteuid() != 0) GTEST_SKIP() << "a run as the second user needs root";
  Scratch scratch;
  writeScreens(scratch, "1\r\nA.SCR \r\nSCREEN.DAT\r\n");
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(scratch.file("LOCKED").c_str(), 0700), 0);
  scratch.write("LOCKED/sh", "#!/bin/sh\nexit 0\n", true);
  const auto runAsSecondUser = [&](std::vector<std::string> arguments) {
    Options options = kelvomaOptions(scratch, {"COMSPEC=./LOCKED/sh"});
    // libfaketime's shared memory is root's; the one entry needs no clock.
    options.fakeTime.clear();
    options.argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", KELVOMA_BIN};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.stdinPath = "/dev/null";
    options.stdoutPath = scratch.file("out");
    Session session;
    session.start(options);
    const int status = session.waitExit();
    return std::pair{status, scratch.read("out")};
  };
  const auto [checkStatus, checkOut] = runAsSecondUser({"--check", "--at", "12:00:00"});
  EXPECT_EQ(checkStatus, 5) << checkOut;
  EXPECT_THAT(checkOut, HasSubstr("cannot be started: a directory on its path may not be "
                                  "searched; every run that copies ends with error 5"));
  const auto [runStatus, runOut] = runAsSecondUser({});
  EXPECT_EQ(runStatus, 5) << runOut;
  EXPECT_EQ(scratch.read("SCREEN.DAT"), "old screen");
}

// Only the spooler can tell whether it takes a job, when the copy is made:
// the check never calls a copy to the printer sound.
TEST(Check, ThePrinterIsAProblemTheSpoolerDecides) {
  Scratch scratch;
  writeScreens(scratch, "1\r\nA.SCR \r\nPRN\r\n");
  ASSERT_EQ(::mkdir(scratch.file("bin").c_str(), 0755), 0);
  scratch.write("bin/lp", "#!/bin/sh\ncat >/dev/null\necho 'lp: refused' >&2\nexit 1\n");
  ASSERT_EQ(::chmod(scratch.file("bin/lp").c_str(), 0755), 0);
  const std::vector<std::string> env = {"PATH=" + scratch.file("bin") + ":/usr/bin:/bin"};
  Ran check = runBundled(scratch, {"--check", "--at", "12:00:00"}, env);
  EXPECT_EQ(check.status, 4) << check.out;
  EXPECT_THAT(check.out, HasSubstr("the destination is the printer"));
  Ran ran = runBundled(scratch, {}, env);
  EXPECT_EQ(ran.status, 3) << ran.out;
  EXPECT_THAT(ran.out, HasSubstr("Not ready writing device - PRN"));
  // The copy says it itself: nothing of the spooler's own on standard error.
  EXPECT_THAT(ran.err, Not(HasSubstr("lp: refused")));
}

// What the check says the chosen copy writes, and the run writes it so: a
// replace, a new file, a new file where a link to no file leads, a file with
// a second name written in place (both names show the copy), the discard of
// NUL.
TEST(Check, SaysHowTheChosenCopyWrites) {
  const struct {
    const char* destination;
    const char* said;  ///< "DIR" stands for the list's directory
    const char* twin;  ///< what HARD.DAT's other name holds after the run
  } kCases[] = {
      {"SCREEN.DAT", "and replaces \"DIR/SCREEN.DAT\".", "old twin"},
      {"NEW.DAT", "and writes \"DIR/NEW.DAT\".", "old twin"},
      {"LINK.DAT", "and writes \"DIR/MADE.DAT\".", "old twin"},
      {"HARD.DAT", "and writes in place \"DIR/HARD.DAT\".", "A.SCR"},
      {"NUL", "and discards the copy (NUL).", "old twin"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.destination);
    Scratch scratch;
    writeScreens(scratch, std::string("1\r\nA.SCR \r\n") + c.destination + "\r\n");
    scratch.write("TWIN.DAT", "old twin");
    ASSERT_EQ(::link(scratch.file("TWIN.DAT").c_str(), scratch.file("HARD.DAT").c_str()), 0);
    ASSERT_EQ(::symlink("MADE.DAT", scratch.file("LINK.DAT").c_str()), 0);
    std::string said = c.said;
    const std::string directory = std::filesystem::canonical(scratch.path()).string();
    if (std::size_t at = said.find("DIR"); at != std::string::npos) said.replace(at, 3, directory);
    Ran check = runBundled(scratch, {"--check", "--at", "12:00:00"});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_THAT(check.out, HasSubstr("which reads \"" + directory + "/A.SCR\" " + said));
    Ran ran = runBundled(scratch, {});
    EXPECT_EQ(ran.status, 0) << ran.out;
    EXPECT_EQ(scratch.read("TWIN.DAT"), c.twin);
  }
}

// A name of the list that finds a file is shown as that file is named, its
// DOS bytes beside it, in the pick as in what the copy reads; one that finds
// none is drawn as the report draws it.
TEST(Check, AnEntryIsShownAsTheFileItFinds) {
  const struct {
    const char* entry;
    const char* picks;  ///< the entry and the command as the pick shows them
    bool found;
  } kCases[] = {
      {"banners/caf\x82.txt ",
       "picks entry 1, \"banners/caf\u00e9.txt \" (bytes \"banners/caf<82>.txt \"), and has the "
       "interpreter run\n  \"copy banners/caf\u00e9.txt SCREEN.DAT\" (bytes \"copy "
       "banners/caf<82>.txt SCREEN.DAT\")\n",
       true},
      {"BANNERS/CAF\x90.TXT ",
       "picks entry 1, \"banners/caf\u00e9.txt \" (bytes \"BANNERS/CAF<90>.TXT \"), and has", true},
      {"banners/caf\xc3\xa9.txt ",
       "picks entry 1, \"banners/caf\u00e9.txt \" (bytes \"banners/caf<C3><A9>.txt \"), and has",
       true},
      {"banners/gone\x82.txt ", "picks entry 1, \"banners/gone\u00e9.txt \", and has", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.entry);
    Scratch scratch;
    writeScreens(scratch, std::string("1\r\n") + c.entry + "\r\nSCREEN.DAT\r\n");
    ASSERT_EQ(::mkdir(scratch.file("banners").c_str(), 0755), 0);
    scratch.write("banners/caf\xc3\xa9.txt", "caf\xc3\xa9");
    const std::string directory = std::filesystem::canonical(scratch.path()).string();
    Ran check = runBundled(scratch, {"--check", "--at", "12:00:00"});
    EXPECT_EQ(check.status, c.found ? 0 : 4) << check.out;
    EXPECT_THAT(check.out, HasSubstr(c.picks));
    if (c.found) {
      EXPECT_THAT(check.out,
                  HasSubstr("which reads \"" + directory + "/banners/caf\u00e9.txt\" and"));
    }
  }
}

// Another user's list in a directory all may write, naming the checking
// user's own file as the destination: the copy is what the list asks, and
// the check says whose list it is.
TEST(Check, SaysWhoseListItIs) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving the list to another user needs root";
  Scratch scratch;
  writeScreens(scratch, "1\r\nA.SCR \r\nSCREEN.DAT\r\n");
  ASSERT_EQ(::chmod(scratch.path().c_str(), 01777), 0);
  ASSERT_EQ(::chown(scratch.file("kelvoma.cfg").c_str(), 65534, 65534), 0);
  Ran check = runBundled(scratch, {"--check"});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_THAT(check.out, HasSubstr("note: kelvoma.cfg belongs to "));
  EXPECT_THAT(check.out, HasSubstr(", who decides what a run copies and which file it writes\n"));
  EXPECT_THAT(check.out, HasSubstr("note: the directory holding kelvoma.cfg may be written by "
                                   "other users, who may replace the list\n"));
  EXPECT_THAT(check.out, HasSubstr("No problems found.\n"));
}

// Who else may write the list: its group, when that is not the user's own
// alone, and an owner the system has no name for, told by number; the list
// as a run finds it, whatever the case of its name.
TEST(Check, SaysWhoElseMayWriteTheList) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving the list to another user or group needs root";
  const std::string othersWrite =
      "note: kelvoma.cfg may be written by other users, who decide what a run copies";
  const std::string owned =
      "note: kelvoma.cfg belongs to user 12345, who decides what a run copies";
  const struct {
    const char* name;
    const char* saved;  ///< the list's name on the disk
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::string said;  ///< "" for nothing of the list's writers
  } kCases[] = {
      {"writable by the user's own group", "kelvoma.cfg", 0, ::getegid(), 0664, ""},
      {"writable by a group of others", "kelvoma.cfg", 0, 12345, 0664, othersWrite},
      {"an owner with no name", "kelvoma.cfg", 12345, 12345, 0644, owned},
      {"an owner with no name, the name in capitals", "KELVOMA.CFG", 12345, 12345, 0644, owned},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    writeScreens(scratch, "1\r\nA.SCR \r\nSCREEN.DAT\r\n");
    const std::string list = scratch.file(c.saved);
    ASSERT_EQ(::rename(scratch.file("kelvoma.cfg").c_str(), list.c_str()), 0);
    ASSERT_EQ(::chown(list.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(list.c_str(), c.mode), 0);
    Ran check = runBundled(scratch, {"--check"});
    EXPECT_EQ(check.status, 0) << check.out;
    if (c.said.empty()) {
      EXPECT_THAT(check.out, Not(HasSubstr("note: kelvoma.cfg")));
    } else {
      EXPECT_THAT(check.out, HasSubstr(c.said));
    }
  }
}

// A fault of the destination line is told with an entry whose run meets it
// first: not entry 1, whose source is missing, and with --at, the entry the
// run at that time picks when its run meets it first.
TEST(Check, ADestinationProblemNamesTheFaultTheRunMeetsFirst) {
  Scratch scratch;
  writeScreens(scratch, "3\r\nGONE.SCR \r\nA.SCR \r\nB.SCR \r\nNODIR\\MOTD\r\n");
  const std::string problem =
      "problem: the destination line gives the name \"NODIR\\MOTD\": kelvoma-command ends "
      "with \"Path not found\" ";
  const struct {
    std::vector<std::string> arguments;
    std::string said;
  } kCases[] = {
      {{"--check"}, problem + "(first with entry 2) (and for 2 more entries)\n"},
      {{"--check", "--at", "01:00:00"},
       problem + "(first with entry 2) (and for 2 more entries)\n"},
      {{"--check", "--at", "00:00:01"},
       problem + "(the first fault of the run at 00:00:01.00, which picks entry 3) (and for 2 "
                 "more entries)\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.arguments.back());
    Ran check = runBundled(scratch, c.arguments);
    EXPECT_EQ(check.status, 4) << check.out;
    EXPECT_THAT(check.out, HasSubstr(c.said));
  }
  Ran at = runBundled(scratch, {"--check", "--at", "01:00:00"});
  EXPECT_THAT(at.out, HasSubstr("picks entry 1, \"GONE.SCR \""));
  EXPECT_THAT(at.out, HasSubstr("which kelvoma-command ends with \"File not found - GONE.SCR\""));
}

/// The pick --check --at names at `clock` ("HH:MM:SS[.cc]"), against the
/// command a real run hands the interpreter with its clock frozen at
/// `runClock` (by default the same time); the check's words.
std::string expectSamePick(const std::string& list, const std::string& clock,
                           const std::string& runClock = "") {
  SCOPED_TRACE(clock);
  Scratch scratch;
  writeScreens(scratch, list);
  Ran check = runKelvoma(scratch, {"--check", "--at", clock});
  Ran run = runKelvoma(scratch, {}, "2026-12-24 " + (runClock.empty() ? clock : runClock));
  if (scratch.exists("args")) {
    std::string args = scratch.read("args");  // "/C", then the command, one a line
    EXPECT_THAT(args, StartsWith("/C\n"));
    std::string command = args.substr(3, args.size() - 4);
    EXPECT_THAT(check.out, HasSubstr("and has the interpreter run\n  \"" + command + "\"\n"));
    return check.out;
  }
  if (run.status == 62) {
    EXPECT_THAT(check.out, HasSubstr("it ends with error 62"));
    return check.out;
  }
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(check.out, HasSubstr("it ends quietly, with no copy"));
  return check.out;
}

TEST(Check, AtNamesThePickOfARunAtTheSameFrozenTime) {
  for (const char* clock :
       {"00:00:00", "06:15:00", "08:30:15", "12:00:00", "17:45:30", "23:59:59"}) {
    expectSamePick(kList, clock);
    // A count of 5 over 3 entries: some of these times copy, some end
    // quietly, some with error 62.
    expectSamePick("5\r\nA.SCR \r\nB.SCR \r\nC.SCR \r\nSCREEN.DAT\r\n", clock);
  }
}

TEST(Check, AtTakesTheHundredthsARunSeedsWith) {
  // Within one second the pick changes with the hundredths. The run's clock
  // is frozen at the hundredth itself (which faketime stores a hair below
  // it) and half a hundredth in.
  const std::string list = "7\r\nA.SCR \r\nB.SCR \r\nC.SCR \r\nD.SCR \r\nE.SCR \r\nSCREEN.DAT\r\n";
  std::set<std::string> picks;
  for (const char* hundredths : {"00", "07", "13", "20", "45", "50", "99"}) {
    const std::string clock = std::string("13:13:13.") + hundredths;
    expectSamePick(list, clock, clock);
    const std::string said = expectSamePick(list, clock, clock + "5");
    picks.insert(said.substr(said.find(" a run ")));  // the pick, without the time
  }
  // One digit is tenths.
  expectSamePick(list, "13:13:13.5", "13:13:13.505");
  EXPECT_GT(picks.size(), 2u) << "the hundredths made no difference to the pick";
}

TEST(Check, AClockAHairBeforeTheNextSecondSeedsWithItsFirstHundredth) {
  // The clock is read to the nearest 100 ns: 59.99999996 s is the next
  // second's first hundredth, at the turn of a minute and of the day alike,
  // neither hundredth 99 of the second it is in nor a hundredth 100 of it
  // (which at the end of the day would seed with 86,400 s, not 0: with a
  // count of 9 the two pick entries 8 and 7).
  std::string list = "9\r\n";
  for (char entry = 'A'; entry <= 'I'; ++entry) list += std::string(1, entry) + ".SCR \r\n";
  list += "SCREEN.DAT\r\n";
  const struct {
    const char* next;      ///< the hundredth the run seeds with
    const char* before;    ///< the hundredth the clock is in
    const char* runClock;  ///< the run's frozen clock
  } cases[] = {{"13:14:00.00", "13:13:59.99", "13:13:59.99999996"},
               {"00:00:00.00", "23:59:59.99", "23:59:59.99999996"}};
  for (const auto& c : cases) {
    const std::string said = expectSamePick(list, c.next, c.runClock);
    Scratch scratch;
    writeScreens(scratch, list);
    const Ran before = runKelvoma(scratch, {"--check", "--at", c.before});
    // The two hundredths pick differently, so the run tells them apart.
    EXPECT_NE(said.substr(said.find(" a run ")), before.out.substr(before.out.find(" a run ")));
  }
}

}  // namespace
}  // namespace kelvoma::e2e
