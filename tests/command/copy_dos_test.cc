// Copy commands as DOS lists and batch files write them, through the real
// binary: drive letters, quoted names with blanks, the switches in every
// position, joins, and the overwrite question. Every failure leaves every
// file as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "command_test_support.h"

namespace kelvoma::command::testing {
namespace {

// Two text screens with a Ctrl-Z and bytes after it, as DOS editors left them.
const std::string kAlpha(
    "alpha\x1a"
    "tail",
    10);
const std::string kBeta = "beta";

// The directory every run works in; drive C: is bbs/ and drive D: is d/.
//   a.scr  b.scr   DEST.DAT "old" (0640)   My Screens/S.SCR   sub/a.scr "old sub"
//   bbs/SCREENS/LOGO1.ANS   bbs/LOGO.ANS "old logo"   d/
class DosCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir_ / "a.scr", kAlpha);
    writeFile(dir_ / "b.scr", kBeta);
    writeFile(dir_ / "DEST.DAT", "old", 0640);
    for (const char* directory : {"My Screens", "sub", "bbs", "bbs/SCREENS", "d"}) {
      ASSERT_EQ(mkdir((dir_ / directory).c_str(), 0755), 0);
    }
    writeFile(dir_ / "My Screens/S.SCR", "s screen");
    writeFile(dir_ / "sub/a.scr", "old sub");
    writeFile(dir_ / "bbs/SCREENS/LOGO1.ANS", "logo one");
    writeFile(dir_ / "bbs/LOGO.ANS", "old logo");
  }
  RunOptions options() const {
    return RunOptions(dir_.path())
        .withEnv("KELVOMA_DRIVE_C=" + (dir_ / "bbs"))
        .withEnv("KELVOMA_DRIVE_D=" + (dir_ / "d"));
  }
  /// Every file below the directory with its content.
  std::map<std::string, std::string> contents() const {
    std::map<std::string, std::string> files;
    for (const std::string& name : treeOf(dir_.path())) {
      struct stat status;
      if (lstat((dir_ / name).c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        files[name] = readFile(dir_ / name);
      }
    }
    return files;
  }

  ScratchDir dir_;
};

struct DosCase {
  const char* line;
  const char* written;  ///< the file that receives the copy
  std::string content;
};

void PrintTo(const DosCase& c, std::ostream* out) { *out << printable(c.line); }

class DosCopySuccessTest : public DosCopyTest, public ::testing::WithParamInterface<DosCase> {};

TEST_P(DosCopySuccessTest, WritesTheDestinationAndNothingElse) {
  const DosCase& c = GetParam();
  std::map<std::string, std::string> expected = contents();
  expected[c.written] = c.content;
  RunResult result = runLine(c.line, options());
  EXPECT_EQ(result.output, kOneCopied);
  EXPECT_EQ(result.exitCode(), 0);
  EXPECT_EQ(contents(), expected);
}

const std::string kAlphaText = "alpha";
const std::string kEnd = "\x1a";

INSTANTIATE_TEST_SUITE_P(
    Lines, DosCopySuccessTest,
    ::testing::Values(
        // Drive letters: a root, the drive's own directory, no name, any case.
        DosCase{"copy C:\\SCREENS\\LOGO1.ANS C:\\LOGO.ANS", "bbs/LOGO.ANS", "logo one"},
        DosCase{"copy c:\\screens\\logo1.ans c:logo.ans", "bbs/LOGO.ANS", "logo one"},
        DosCase{"copy C:SCREENS\\LOGO1.ANS D:", "d/LOGO1.ANS", "logo one"},
        DosCase{"copy C:\\SCREENS\\LOGO1.ANS d:\\", "d/LOGO1.ANS", "logo one"},
        DosCase{"copy a.scr C:\\SCREENS\\NEW.ANS", "bbs/SCREENS/NEW.ANS", kAlpha},
        DosCase{"copy D:..\\a.scr C:", "bbs/a.scr", kAlpha},
        // Quoted names with blanks; a quote inside a word; one left open.
        DosCase{"copy \"My Screens\\S.SCR\" SCREEN.DAT", "SCREEN.DAT", "s screen"},
        DosCase{"copy \"my screens\\s.scr\" \"New Screen.DAT\"", "New Screen.DAT", "s screen"},
        DosCase{"copy My\" \"Screens\\S.SCR DEST.DAT", "DEST.DAT", "s screen"},
        DosCase{"copy a.scr \"Open Quote.DAT", "Open Quote.DAT", kAlpha},
        DosCase{"\"copy\" \"a.scr\" \"DEST.DAT\"", "DEST.DAT", kAlpha},
        // Binary by default and with /B anywhere; /A as it reaches each name.
        DosCase{"copy a.scr DEST.DAT", "DEST.DAT", kAlpha},
        DosCase{"copy /B a.scr DEST.DAT", "DEST.DAT", kAlpha},
        DosCase{"copy a.scr /b DEST.DAT", "DEST.DAT", kAlpha},
        DosCase{"copy a.scr DEST.DAT /B", "DEST.DAT", kAlpha},
        DosCase{"copy /A a.scr DEST.DAT", "DEST.DAT", kAlphaText + kEnd},
        DosCase{"copy a.scr /a DEST.DAT", "DEST.DAT", kAlphaText + kEnd},
        DosCase{"copy a.scr DEST.DAT /A", "DEST.DAT", kAlpha + kEnd},
        DosCase{"copy /A a.scr DEST.DAT /B", "DEST.DAT", kAlphaText},
        DosCase{"copy a.scr /B DEST.DAT /A", "DEST.DAT", kAlpha + kEnd},
        DosCase{"copy /A b.scr DEST.DAT", "DEST.DAT", kBeta + kEnd},
        // /V and /Y in every position: a plain copy; /-Y asks nothing of a new file.
        DosCase{"copy /V a.scr DEST.DAT", "DEST.DAT", kAlpha},
        DosCase{"copy a.scr /v DEST.DAT", "DEST.DAT", kAlpha},
        DosCase{"copy a.scr DEST.DAT /V", "DEST.DAT", kAlpha},
        DosCase{"copy /A a.scr DEST.DAT /V", "DEST.DAT", kAlphaText + kEnd},
        DosCase{"copy /Y a.scr DEST.DAT", "DEST.DAT", kAlpha},
        DosCase{"copy a.scr /y DEST.DAT", "DEST.DAT", kAlpha},
        DosCase{"copy a.scr DEST.DAT /Y", "DEST.DAT", kAlpha},
        DosCase{"copy a.scr NEW.DAT /-Y", "NEW.DAT", kAlpha},
        DosCase{"copy a.scr DEST.DAT /-Y /Y", "DEST.DAT", kAlpha},
        DosCase{"copy a.scr DEST.DAT /b/v/y", "DEST.DAT", kAlpha},
        // Joins: text copies unless /B says otherwise, in one word or several.
        DosCase{"copy a.scr+b.scr DEST.DAT", "DEST.DAT", kAlphaText + kBeta + kEnd},
        DosCase{"copy a.scr + b.scr DEST.DAT", "DEST.DAT", kAlphaText + kBeta + kEnd},
        DosCase{"copy a.scr+ b.scr +a.scr DEST.DAT", "DEST.DAT",
                kAlphaText + kBeta + kAlphaText + kEnd},
        DosCase{"copy /B a.scr+b.scr DEST.DAT", "DEST.DAT", kAlpha + kBeta},
        DosCase{"copy a.scr+b.scr DEST.DAT /B", "DEST.DAT", kAlphaText + kBeta},
        DosCase{"copy a.scr /B + b.scr DEST.DAT", "DEST.DAT", kAlpha + kBeta},
        DosCase{"copy a.scr+b.scr /V DEST.DAT", "DEST.DAT", kAlphaText + kBeta + kEnd},
        DosCase{"copy \"My Screens\\S.SCR\"+C:\\SCREENS\\LOGO1.ANS D:\\BOTH.ANS", "d/BOTH.ANS",
                "s screenlogo one\x1a"},
        // Without a destination a join goes to its first part; a part may be
        // the destination, since all parts are read before it is replaced.
        DosCase{"copy b.scr+a.scr", "b.scr", kBeta + kAlphaText + kEnd},
        DosCase{"copy /b b.scr+a.scr", "b.scr", kBeta + kAlpha},
        DosCase{"copy a.scr+b.scr b.scr", "b.scr", kAlphaText + kBeta + kEnd},
        // A join onto its first part adds to it: /-Y asks nothing, so it needs
        // no terminal to ask on.
        DosCase{"copy /-Y b.scr+a.scr", "b.scr", kBeta + kAlphaText + kEnd},
        DosCase{"copy b.scr+a.scr B.SCR /-Y", "b.scr", kBeta + kAlphaText + kEnd},
        // A join into a directory takes the first part's name.
        DosCase{"copy a.scr+b.scr sub", "sub/a.scr", kAlphaText + kBeta + kEnd}),
    [](const auto& info) { return caseName(info.index, info.param.line); });

struct DosFailureCase {
  const char* line;
  std::string output;
};

void PrintTo(const DosFailureCase& c, std::ostream* out) { *out << printable(c.line); }

class DosCopyFailureTest : public DosCopyTest,
                           public ::testing::WithParamInterface<DosFailureCase> {};

TEST_P(DosCopyFailureTest, SaysWhyAndTouchesNothing) {
  const DosFailureCase& c = GetParam();
  std::map<std::string, std::string> before = contents();
  std::vector<std::string> tree = treeOf(dir_.path());
  RunResult result = runLine(c.line, options());
  EXPECT_EQ(result.output, c.output + "\n" + kNoneCopied);
  EXPECT_EQ(result.exitCode(), 1);
  EXPECT_EQ(contents(), before);
  EXPECT_EQ(treeOf(dir_.path()), tree);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DosCopyFailureTest,
    ::testing::Values(
        // A drive that is not mapped, wherever it stands.
        DosFailureCase{"copy E:\\LOGO1.ANS DEST.DAT", "Invalid drive specification"},
        DosFailureCase{"copy a.scr e:\\NEW.DAT", "Invalid drive specification"},
        DosFailureCase{"copy a.scr Z:", "Invalid drive specification"},
        DosFailureCase{"copy a.scr+e:b.scr DEST.DAT", "Invalid drive specification"},
        DosFailureCase{"copy missing.scr E:\\NEW.DAT", "Invalid drive specification"},
        // On a mapped drive, names are found as anywhere else.
        DosFailureCase{"copy C:\\SCREENS\\MISSING.ANS C:\\LOGO.ANS",
                       "File not found - C:\\SCREENS\\MISSING.ANS"},
        DosFailureCase{"copy a.scr C:\\NOWHERE\\LOGO.ANS", "Path not found"},
        DosFailureCase{"copy C:LOGO.ANS C:\\logo.ans", "File cannot be copied onto itself"},
        // Quoted names are found whole, or not at all.
        DosFailureCase{"copy \"My Screens\\T.SCR\" DEST.DAT", "File not found - My Screens\\T.SCR"},
        DosFailureCase{"copy My Screens\\S.SCR DEST.DAT", "Too many parameters - DEST.DAT"},
        DosFailureCase{"copy \"a.scr DEST.DAT", "File not found - a.scr DEST.DAT"},
        // Switches that copy does not know, in any position, as written.
        DosFailureCase{"copy /X a.scr DEST.DAT", "Invalid switch - /X"},
        DosFailureCase{"copy a.scr /q DEST.DAT", "Invalid switch - /q"},
        DosFailureCase{"copy a.scr DEST.DAT /Z", "Invalid switch - /Z"},
        DosFailureCase{"copy a.scr DEST.DAT /B/-V", "Invalid switch - /-V"},
        DosFailureCase{"copy missing.scr DEST.DAT /X", "Invalid switch - /X"},
        // A missing part of a join leaves the destination as it was.
        DosFailureCase{"copy a.scr+missing.scr DEST.DAT", "File not found - missing.scr"},
        DosFailureCase{"copy missing.scr+a.scr DEST.DAT", "File not found - missing.scr"},
        DosFailureCase{"copy a.scr+b.scr+missing.scr", "File not found - missing.scr"},
        DosFailureCase{"copy a.scr+sub DEST.DAT", "File not found - sub"},
        DosFailureCase{"copy a.scr DEST.DAT+b.scr", "Too many parameters - b.scr"},
        DosFailureCase{"copy a.scr a.scr", "File cannot be copied onto itself"},
        // /-Y with no terminal to ask on: only /Y replaces without an answer.
        DosFailureCase{"copy /-Y a.scr DEST.DAT", "Cannot ask to overwrite - DEST.DAT"},
        DosFailureCase{"copy a.scr /-y sub", "Cannot ask to overwrite - sub\\a.scr"},
        DosFailureCase{"copy /Y a.scr DEST.DAT /-Y", "Cannot ask to overwrite - DEST.DAT"}),
    [](const auto& info) { return caseName(info.index, info.param.line); });

// A line end inside the one command line would cut it into a command that
// writes a file no word names (copy sub\a.scr onto ./a.scr): refused whole.
TEST_F(DosCopyTest, LineEndInsideTheCommandIsASyntaxError) {
  std::map<std::string, std::string> before = contents();
  std::vector<std::string> tree = treeOf(dir_.path());
  for (const char* line :
       {"copy sub\\a.scr \nb.scr DEST.DAT", "copy sub\\a.scr \rb.scr DEST.DAT",
        "copy b.scr DEST.DAT\n", "\ncopy b.scr DEST.DAT", "copy \"b.scr\nx\" DEST.DAT"}) {
    SCOPED_TRACE(printable(line));
    RunResult result = runLine(line, options());
    EXPECT_EQ(result.output, "Syntax error\n");
    EXPECT_EQ(result.exitCode(), 1);
  }
  // Words given apart from a shell are one line too.
  RunResult result = runCommand({"/C", "copy", "sub\\a.scr", "\nb.scr", "DEST.DAT"}, options());
  EXPECT_EQ(result.output, "Syntax error\n");
  EXPECT_EQ(contents(), before);
  EXPECT_EQ(treeOf(dir_.path()), tree);
  // Lines read from standard input still end at their line ends.
  result = runCommand({}, options().withInput("copy b.scr DEST.DAT\ncopy b.scr NEW.DAT\r\n"));
  EXPECT_EQ(result.output, std::string(kOneCopied) + kOneCopied);
  EXPECT_EQ(readFile(dir_ / "NEW.DAT"), kBeta);
}

TEST_F(DosCopyTest, RelativeOrEmptyMappingIsNoDrive) {
  for (const char* mapping : {"KELVOMA_DRIVE_C=bbs", "KELVOMA_DRIVE_C=", "kelvoma_drive_c=/"}) {
    SCOPED_TRACE(mapping);
    RunResult result =
        runLine("copy C:\\SCREENS\\LOGO1.ANS DEST.DAT", RunOptions(dir_.path()).withEnv(mapping));
    EXPECT_EQ(result.output, std::string("Invalid drive specification\n") + kNoneCopied);
    EXPECT_EQ(readFile(dir_ / "DEST.DAT"), "old");
  }
}

TEST_F(DosCopyTest, JoinAndTextCopyKeepTheReplacedFilesMode) {
  EXPECT_EQ(runLine("copy a.scr+b.scr DEST.DAT /V", options()).output, kOneCopied);
  struct stat status;
  ASSERT_EQ(stat((dir_ / "DEST.DAT").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(DosCopyTest, TextCopyOfALargeFileStopsAtItsFirstCtrlZ) {
  // The Ctrl-Z lies far beyond the first block that is read.
  std::string big(300 * 1024, 'x');
  big[200 * 1024 + 7] = '\x1a';
  writeFile(dir_ / "big.scr", big);
  EXPECT_EQ(runLine("copy /A big.scr DEST.DAT /V", options()).output, kOneCopied);
  EXPECT_EQ(readFile(dir_ / "DEST.DAT"), big.substr(0, 200 * 1024 + 7) + kEnd);
}

TEST_F(DosCopyTest, JoinsIntoAnOpenDescriptorInPlace) {
  RunResult result = runLine("copy a.scr+b.scr /dev/stdout", options());
  EXPECT_EQ(result.output, kAlphaText + kBeta + kEnd + kOneCopied);
}

TEST_F(DosCopyTest, WordsFromAShellKeepTheirBlanks) {
  RunResult result = runCommand({"/C", "copy", "My Screens\\S.SCR", "New Screen.DAT"}, options());
  EXPECT_EQ(result.output, kOneCopied);
  EXPECT_EQ(readFile(dir_ / "New Screen.DAT"), "s screen");
  // A word with its own quotes is taken as it is; the first word is a line.
  result = runCommand({"/C", "copy \"My Screens\\S.SCR\"", "\"Other Screen.DAT\""}, options());
  EXPECT_EQ(result.output, kOneCopied);
  EXPECT_EQ(readFile(dir_ / "Other Screen.DAT"), "s screen");
}

// Appending a join to one of its own parts would read what it writes, until
// the disk is full.
TEST_F(DosCopyTest, JoinIntoAnOpenPartIsRefused) {
  int part = open((dir_ / "b.scr").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(part, 0);
  int output[2];
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  int status =
      runWithDescriptors("copy a.scr+b.scr /dev/fd/7", dir_.path(), {{1, output[1]}, {7, part}});
  close(output[1]);
  close(part);
  char message[256] = {};
  EXPECT_GT(read(output[0], message, sizeof message - 1), 0);
  close(output[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(std::string(message), std::string("File cannot be copied onto itself\n") + kNoneCopied);
  EXPECT_EQ(readFile(dir_ / "b.scr"), kBeta);
}

// A join onto its first part adds the others to it by any of its names, a
// hard link too, where the file is written in place: the first part stays
// (up to its Ctrl-Z in a text copy) and asks nothing. A file that is a later
// part as well would be read while it is written.
TEST_F(DosCopyTest, JoinOntoItsHardLinkedFirstPartAddsToIt) {
  struct Case {
    const char* line;
    std::string output;
    std::string content;  ///< of a.scr and a.lnk afterwards
  };
  const std::string denied = std::string("File cannot be copied onto itself\n") + kNoneCopied;
  const Case cases[] = {
      {"copy a.scr+b.scr", kOneCopied, kAlphaText + kBeta + kEnd},
      {"copy /B a.scr+b.scr a.lnk", kOneCopied, kAlpha + kBeta},
      {"copy a.scr+b.scr A.LNK /V", kOneCopied, kAlphaText + kBeta + kEnd},
      {"copy a.lnk+b.scr+b.scr a.scr /-Y", kOneCopied, kAlphaText + kBeta + kBeta + kEnd},
      {"copy a.scr+b.scr+a.scr a.lnk", denied, kAlpha},
      {"copy b.scr+a.scr a.lnk", denied, kAlpha},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    writeFile(dir_ / "a.scr", kAlpha);
    ASSERT_EQ(link((dir_ / "a.scr").c_str(), (dir_ / "a.lnk").c_str()), 0);
    struct stat before;
    ASSERT_EQ(stat((dir_ / "a.scr").c_str(), &before), 0);
    const std::vector<std::string> tree = treeOf(dir_.path());
    RunResult result = runLine(c.line, options());
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(readFile(dir_ / "a.scr"), c.content);
    struct stat after;
    ASSERT_EQ(stat((dir_ / "a.lnk").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(treeOf(dir_.path()), tree);
    EXPECT_EQ(readFile(dir_ / "b.scr"), kBeta);
    ASSERT_EQ(unlink((dir_ / "a.lnk").c_str()), 0);
  }
}

// The part that a join onto its first part drops (past the first Ctrl-Z) is
// put back when the rest cannot be written: the file is as it was.
TEST_F(DosCopyTest, JoinOntoItsFirstPartThatFailsLeavesItAsItWas) {
  writeFile(dir_ / "big.scr", std::string(256 * 1024, 'b'));
  ASSERT_EQ(link((dir_ / "a.scr").c_str(), (dir_ / "a.lnk").c_str()), 0);
  const std::string output = reportOfChild([&] {
    struct rlimit limit = {64 * 1024, 64 * 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("skip");
    return runLine("copy a.scr+big.scr a.lnk", options()).output;
  });
  if (output == "skip") GTEST_SKIP() << "cannot limit the size of files";
  EXPECT_EQ(output, std::string("Insufficient disk space\n") + kNoneCopied);
  EXPECT_EQ(readFile(dir_ / "a.scr"), kAlpha);
}

// ------------------------------------------------ the overwrite question

struct QuestionCase {
  const char* line;
  const char* keys;
  std::string output;
  int status;
  std::string destination;      ///< DEST.DAT afterwards
  const char* typedAhead = "";  ///< keys typed before the program starts
};

void PrintTo(const QuestionCase& c, std::ostream* out) {
  *out << printable(c.line) << " keys " << printable(c.keys);
}

class OverwriteQuestionTest : public DosCopyTest,
                              public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(OverwriteQuestionTest, AsksOnATerminalOnlyWithMinusY) {
  const QuestionCase& c = GetParam();
  RunResult result = runLineOnTerminal(c.line, c.keys, options().withTypedAhead(c.typedAhead));
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(result.exitCode(), c.status);
  EXPECT_EQ(readFile(dir_ / "DEST.DAT"), c.destination);
}

const std::string kQuestion = "Overwrite DEST.DAT (Yes/No/All)?";
const std::string kOld = "old";

INSTANTIATE_TEST_SUITE_P(
    Keys, OverwriteQuestionTest,
    ::testing::Values(
        QuestionCase{"copy /-Y a.scr DEST.DAT", "y", kQuestion + "y\n" + kOneCopied, 0, kAlpha},
        QuestionCase{"copy a.scr DEST.DAT /-y", "Y\r", kQuestion + "Y\n" + kOneCopied, 0, kAlpha},
        QuestionCase{"copy a.scr /-Y DEST.DAT", "a", kQuestion + "a\n" + kOneCopied, 0, kAlpha},
        // No: nothing is copied, and that is no failure.
        QuestionCase{"copy /-Y a.scr DEST.DAT", "n", kQuestion + "n\n" + kNoneCopied, 0, kOld},
        // Keys that answer nothing are passed over; Ctrl-D says No.
        QuestionCase{"copy /-Y a.scr DEST.DAT", "x\r?N", kQuestion + "N\n" + kNoneCopied, 0, kOld},
        QuestionCase{"copy /-Y a.scr DEST.DAT", "\x04", kQuestion + "\n" + kNoneCopied, 0, kOld},
        // Keys typed before the question never answer it.
        QuestionCase{"copy /-Y a.scr DEST.DAT", "n", kQuestion + "n\n" + kNoneCopied, 0, kOld,
                     "a\r"},
        QuestionCase{"copy /-Y a.scr DEST.DAT", "y", kQuestion + "y\n" + kOneCopied, 0, kAlpha,
                     "cat notes"},
        // A key is read whole: cursor and function keys, Alt with a letter and
        // a letter outside ASCII answer nothing.
        QuestionCase{"copy /-Y a.scr DEST.DAT",
                     "\x1b[A\x1b[1;5D\x1bOA\x1b[24~\x1b"
                     "a\xc3\xa1"
                     "n",
                     kQuestion + "n\n" + kNoneCopied, 0, kOld},
        // The last of /Y and /-Y counts; without either, no question.
        QuestionCase{"copy /-Y a.scr DEST.DAT /Y", "n", kOneCopied, 0, kAlpha},
        QuestionCase{"copy /Y a.scr DEST.DAT /-Y", "n", kQuestion + "n\n" + kNoneCopied, 0, kOld},
        QuestionCase{"copy a.scr DEST.DAT", "n", kOneCopied, 0, kAlpha},
        // A new file is no question.
        QuestionCase{"copy /-Y a.scr NEW.DAT", "n", kOneCopied, 0, kOld},
        // A join onto its first part adds to it and asks nothing; onto a later part it asks.
        QuestionCase{"copy /-Y DEST.DAT+a.scr", "n", kOneCopied, 0, "oldalpha\x1a"},
        QuestionCase{"copy /-Y /B a.scr+DEST.DAT DEST.DAT", "n", kQuestion + "n\n" + kNoneCopied, 0,
                     kOld},
        // Nor is a copy that fails before the destination is looked at.
        QuestionCase{"copy /-Y missing.scr DEST.DAT", "y",
                     std::string("File not found - missing.scr\n") + kNoneCopied, 1, kOld}),
    [](const auto& info) {
      return caseName(info.index, std::string(info.param.line) + " " + info.param.keys);
    });

// With standard output in a file the question is still on the terminal the
// answer comes from; the file gets the outcome.
TEST_F(DosCopyTest, QuestionIsOnTheTerminalWhenOutputGoesToAFile) {
  RunResult result =
      runLineOnTerminal("copy /-Y a.scr DEST.DAT", "y", options().withOutputFile(dir_ / "out.txt"));
  EXPECT_EQ(result.output, kQuestion + "y\n");
  EXPECT_EQ(result.exitCode(), 0);
  EXPECT_EQ(readFile(dir_ / "out.txt"), kOneCopied);
  EXPECT_EQ(readFile(dir_ / "DEST.DAT"), kAlpha);
}

TEST_F(DosCopyTest, QuestionNamesTheFileInADirectory) {
  RunResult result = runLineOnTerminal("copy /-Y a.scr sub", "n", options());
  EXPECT_EQ(result.output, std::string("Overwrite sub\\a.scr (Yes/No/All)?n\n") + kNoneCopied);
  EXPECT_EQ(readFile(dir_ / "sub/a.scr"), "old sub");
  // The entry as it is found: a case variant on the drive.
  writeFile(dir_ / "bbs/A.SCR", "old c");
  result = runLineOnTerminal("copy /-Y a.scr C:", "y", options());
  EXPECT_EQ(result.output, std::string("Overwrite C:A.SCR (Yes/No/All)?y\n") + kOneCopied);
  EXPECT_EQ(readFile(dir_ / "bbs/A.SCR"), kAlpha);
  // A copy onto itself is refused before any question.
  result = runLineOnTerminal("copy /-Y C:\\SCREENS\\LOGO1.ANS C:\\SCREENS\\", "y", options());
  EXPECT_EQ(result.output, std::string("File cannot be copied onto itself\n") + kNoneCopied);
}

}  // namespace
}  // namespace kelvoma::command::testing
