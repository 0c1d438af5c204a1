// The copy command and the interpreter around it, through the real binary:
// what is written where, and the message and status of every outcome.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "command_test_support.h"

namespace kelvoma::command::testing {
namespace {

mode_t modeOf(const std::string& path) {
  struct stat status;
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

bool isSymlink(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// The directory every run works in:
//   a.txt "alpha"   old.dat "old" (0640)   Twin.txt  TWIN.TXT
//   sub/inner.txt "inner"   box/a.txt/ (a directory)
//   link.dat -> old.dat     hard.dat (a second name of old.dat)
//   loop.dat -> loop.dat    sock (a socket no one listens on)
class CopyCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir_ / "a.txt", "alpha");
    writeFile(dir_ / "old.dat", "old", 0640);
    writeFile(dir_ / "Twin.txt", "1");
    writeFile(dir_ / "TWIN.TXT", "2");
    ASSERT_EQ(mkdir((dir_ / "sub").c_str(), 0755), 0);
    writeFile(dir_ / "sub/inner.txt", "inner");
    ASSERT_EQ(mkdir((dir_ / "box").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir_ / "box/a.txt").c_str(), 0755), 0);
    ASSERT_EQ(symlink("old.dat", (dir_ / "link.dat").c_str()), 0);
    ASSERT_EQ(link((dir_ / "old.dat").c_str(), (dir_ / "hard.dat").c_str()), 0);
    ASSERT_EQ(symlink("loop.dat", (dir_ / "loop.dat").c_str()), 0);
    ASSERT_EQ(mknod((dir_ / "sock").c_str(), S_IFSOCK | 0644, 0), 0);
  }
  RunResult run(const std::string& line) { return runLine(line, RunOptions(dir_.path())); }

  ScratchDir dir_;
};

struct SuccessCase {
  const char* line;
  const char* written;  ///< the file that receives the copy
  const char* content;
};

void PrintTo(const SuccessCase& c, std::ostream* out) { *out << printable(c.line); }

class CopySuccessTest : public CopyCommandTest,
                        public ::testing::WithParamInterface<SuccessCase> {};

TEST_P(CopySuccessTest, WritesTheFileAndSaysSo) {
  const SuccessCase& c = GetParam();
  std::vector<std::string> before = treeOf(dir_.path());
  RunResult result = run(c.line);
  EXPECT_EQ(result.output, kOneCopied);
  EXPECT_EQ(result.exitCode(), 0);
  EXPECT_EQ(readFile(dir_ / c.written), c.content);
  // Nothing else appears: no temporary file, no second spelling of a name.
  EXPECT_EQ(treeOf(dir_.path()), withName(before, c.written));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CopySuccessTest,
    ::testing::Values(SuccessCase{"copy a.txt b.txt", "b.txt", "alpha"},
                      SuccessCase{"COPY a.txt b.txt", "b.txt", "alpha"},
                      SuccessCase{"CoPy\ta.txt \t b.txt \t", "b.txt", "alpha"},
                      SuccessCase{"copy a.txt old.dat", "old.dat", "alpha"},
                      SuccessCase{"copy a.txt OLD.DAT", "old.dat", "alpha"},
                      SuccessCase{"copy A.TXT b.txt", "b.txt", "alpha"},
                      SuccessCase{"copy SUB\\INNER.TXT out.txt", "out.txt", "inner"},
                      SuccessCase{"copy sub\\inner.txt", "inner.txt", "inner"},
                      SuccessCase{"copy sub\\inner.txt .", "inner.txt", "inner"},
                      SuccessCase{"copy a.txt SUB", "sub/a.txt", "alpha"},
                      SuccessCase{"copy a.txt sub\\", "sub/a.txt", "alpha"},
                      SuccessCase{"copy a.txt Sub\\Inner.Txt", "sub/inner.txt", "alpha"},
                      SuccessCase{"copy sub\\inner.txt sub\\copy.txt", "sub/copy.txt", "inner"},
                      SuccessCase{"copy sub\\inner.txt sub\\..\\up.txt", "up.txt", "inner"}),
    [](const auto& info) { return caseName(info.index, info.param.line); });

struct FailureCase {
  const char* line;
  const char* output;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << printable(c.line); }

const std::string kNameTooLong = "copy a.txt " + std::string(300, 'N');

class CopyFailureTest : public CopyCommandTest,
                        public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CopyFailureTest, SaysWhyAndLeavesEverythingAsItWas) {
  const FailureCase& c = GetParam();
  std::vector<std::string> before = treeOf(dir_.path());
  RunResult result = run(c.line);
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(result.exitCode(), 1);
  EXPECT_EQ(readFile(dir_ / "old.dat"), "old");
  EXPECT_EQ(modeOf(dir_ / "old.dat"), 0640u);
  EXPECT_EQ(treeOf(dir_.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CopyFailureTest,
    ::testing::Values(
        FailureCase{"copy", "Required parameter missing\n        0 file(s) copied\n"},
        FailureCase{"copy \t ", "Required parameter missing\n        0 file(s) copied\n"},
        FailureCase{"copy a.txt old.dat extra more",
                    "Too many parameters - extra\n        0 file(s) copied\n"},
        FailureCase{"copy missing.txt old.dat",
                    "File not found - missing.txt\n        0 file(s) copied\n"},
        FailureCase{"copy Sub\\Missing.txt old.dat",
                    "File not found - Sub\\Missing.txt\n        0 file(s) copied\n"},
        FailureCase{"copy twin.txt old.dat",  // two names fit: neither is taken
                    "Ambiguous file name - twin.txt\n        0 file(s) copied\n"},
        FailureCase{"copy a.txt twin.txt",
                    "Ambiguous file name - twin.txt\n        0 file(s) copied\n"},
        FailureCase{"copy sub\\inner.txt twin.txt",
                    "Ambiguous file name - twin.txt\n        0 file(s) copied\n"},
        FailureCase{"copy sub old.dat", "File not found - sub\n        0 file(s) copied\n"},
        FailureCase{"copy a.txt\\ old.dat", "File not found - a.txt\\\n        0 file(s) copied\n"},
        FailureCase{"copy a.txt nodir\\old.dat", "Path not found\n        0 file(s) copied\n"},
        FailureCase{"copy a.txt old.dat\\", "Path not found\n        0 file(s) copied\n"},
        FailureCase{"copy a.txt box", "Access denied\n        0 file(s) copied\n"},
        FailureCase{"copy old.dat old.dat",
                    "File cannot be copied onto itself\n        0 file(s) copied\n"},
        FailureCase{"copy old.dat OLD.DAT",
                    "File cannot be copied onto itself\n        0 file(s) copied\n"},
        FailureCase{"copy old.dat .",
                    "File cannot be copied onto itself\n        0 file(s) copied\n"},
        FailureCase{"copy old.dat sub\\..\\old.dat",
                    "File cannot be copied onto itself\n        0 file(s) copied\n"},
        FailureCase{"copy old.dat link.dat",
                    "File cannot be copied onto itself\n        0 file(s) copied\n"},
        FailureCase{"copy link.dat old.dat",
                    "File cannot be copied onto itself\n        0 file(s) copied\n"},
        FailureCase{"copy old.dat hard.dat",
                    "File cannot be copied onto itself\n        0 file(s) copied\n"},
        FailureCase{"copy a.txt loop.dat", "Invalid path\n        0 file(s) copied\n"},
        FailureCase{"copy a.txt loop.dat\\x.dat", "Invalid path\n        0 file(s) copied\n"},
        FailureCase{kNameTooLong.c_str(), "Invalid path\n        0 file(s) copied\n"},
        FailureCase{"copy sock old.dat",
                    "Cannot copy from a device - sock\n        0 file(s) copied\n"},
        FailureCase{"copy a.txt sock",
                    "Not ready writing device - sock\n        0 file(s) copied\n"},
        FailureCase{"dir", "Bad command or file name\n"},
        FailureCase{"copy.exe a.txt old.dat", "Bad command or file name\n"}),
    [](const auto& info) { return caseName(info.index, info.param.line); });

TEST_F(CopyCommandTest, ReplacedFileKeepsItsMode) {
  ASSERT_EQ(chmod((dir_ / "old.dat").c_str(), 0604), 0);
  EXPECT_EQ(run("copy a.txt old.dat").output, kOneCopied);
  EXPECT_EQ(modeOf(dir_ / "old.dat"), 0604u);
}

TEST_F(CopyCommandTest, NewFileTakesSourceModeLessUmask) {
  writeFile(dir_ / "tool.scr", "t", 04775);
  RunResult result = runLine("copy tool.scr new.scr", RunOptions(dir_.path()).withUmask(027));
  EXPECT_EQ(result.output, kOneCopied);
  EXPECT_EQ(modeOf(dir_ / "new.scr"), 0750u);
}

TEST_F(CopyCommandTest, CopiesEveryByte) {
  std::string content;
  for (int i = 0; i < 300 * 1024; ++i) content += static_cast<char>(i * 7 % 256);
  writeFile(dir_ / "big.scr", content);
  EXPECT_EQ(run("copy big.scr old.dat").output, kOneCopied);
  EXPECT_EQ(readFile(dir_ / "old.dat"), content);
  EXPECT_EQ(run("copy a.txt old.dat").output, kOneCopied);
  EXPECT_EQ(readFile(dir_ / "old.dat"), "alpha");  // a shorter file leaves no tail behind
}

// ------------------------------------------------ symbolic links

struct LinkCase {
  const char* link;    ///< the link the command writes to
  const char* target;  ///< what the link holds
  const char* line;
  const char* written;  ///< the file that receives the copy
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << printable(c.line); }

class CopyThroughLinkTest : public CopyCommandTest,
                            public ::testing::WithParamInterface<LinkCase> {};

TEST_P(CopyThroughLinkTest, ReplacesTheTargetAndKeepsTheLink) {
  const LinkCase& c = GetParam();
  ASSERT_EQ(mkdir((dir_ / "real").c_str(), 0755), 0);
  writeFile(dir_ / "real/target.dat", "old target");
  ASSERT_EQ(symlink("target.dat", (dir_ / "real/hop").c_str()), 0);
  ASSERT_EQ(symlink(c.target, (dir_ / c.link).c_str()), 0);
  std::vector<std::string> before = treeOf(dir_.path());

  RunResult result = run(c.line);
  EXPECT_EQ(result.output, kOneCopied);
  EXPECT_EQ(readFile(dir_ / c.written), "alpha");
  ASSERT_TRUE(isSymlink(dir_ / c.link));
  char held[256] = {};
  ASSERT_GT(readlink((dir_ / c.link).c_str(), held, sizeof held - 1), 0);
  EXPECT_STREQ(held, c.target);
  EXPECT_EQ(treeOf(dir_.path()), withName(before, c.written));
}

INSTANTIATE_TEST_SUITE_P(
    Links, CopyThroughLinkTest,
    ::testing::Values(
        LinkCase{"screen.lnk", "real/target.dat", "copy a.txt screen.lnk", "real/target.dat"},
        LinkCase{"screen.lnk", "real/hop", "copy a.txt screen.lnk", "real/target.dat"},
        LinkCase{"sub/up.lnk", "../real/target.dat", "copy a.txt SUB\\UP.LNK", "real/target.dat"},
        LinkCase{"dangling.lnk", "real/new.dat", "copy a.txt dangling.lnk", "real/new.dat"},
        LinkCase{"dir.lnk", "real", "copy a.txt dir.lnk", "real/a.txt"}),
    [](const auto& info) { return caseName(info.index, info.param.target); });

// ------------------------------------------------ destinations written in place

TEST_F(CopyCommandTest, WritesIntoFifoInPlace) {
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0666), 0);
  // The reader is there before the copy starts (a FIFO without one is
  // refused); the few bytes wait in the FIFO until the copy has ended.
  int reader = open((dir_ / "pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  RunResult result = run("copy a.txt PIPE");
  std::string received = readToEnd(reader);
  close(reader);

  EXPECT_EQ(result.output, kOneCopied);
  EXPECT_EQ(received, "alpha");
  struct stat status;
  ASSERT_EQ(lstat((dir_ / "pipe").c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST_F(CopyCommandTest, AnOutputWhoseReaderIsGoneIsAWriteFaultNotAnEnd) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  close(ends[0]);
  const int status = runWithDescriptors("copy a.txt /dev/stdout", dir_.path(), {{1, ends[1]}});
  close(ends[1]);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

// Standard output shared in non-blocking mode (a pipe another program set
// so): the copy waits while the pipe is full, and nothing is lost.
TEST_F(CopyCommandTest, WaitsWhileANonBlockingOutputIsFull) {
  const std::string data(1 << 20, 'x');  // many times what a pipe holds
  writeFile(dir_ / "big.scr", data);
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (dup2(ends[1], 1) < 0 || chdir(dir_.path().c_str()) != 0) _exit(125);
    execl(KELVOMA_COMMAND_PATH, KELVOMA_COMMAND_PATH, "/C", "copy big.scr CON",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  // Read only once the pipe is full, so that the copy has met a full pipe.
  const int room = fcntl(ends[0], F_GETPIPE_SZ);
  for (int waited = 0, queued = 0; waited < 30000 && queued < room; ++waited) {
    if (ioctl(ends[0], FIONREAD, &queued) != 0) break;
    if (queued < room) usleep(1000);
  }
  const std::string received = readToEnd(ends[0]);
  close(ends[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_GE(received.size(), data.size());
  EXPECT_TRUE(received.starts_with(data)) << "the copy lost data on the full pipe";
}

// kelvoma names a descriptor in KELVOMA_REASON_FD: the message of a command
// that fails goes there too, as one line, and a command that succeeds writes
// nothing there.
TEST_F(CopyCommandTest, AFailedCommandTellsItsReasonOnTheDescriptorKelvomaNames) {
  const struct {
    const char* line;
    int status;
    std::string reason;
  } kCases[] = {
      {"copy nothere.scr new.dat", 1, "File not found - nothere.scr\n"},
      {"dir", 1, "Bad command or file name\n"},
      {"copy a.txt new.dat", 0, ""},
  };
  ASSERT_EQ(setenv("KELVOMA_REASON_FD", "7", 1), 0);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const int status = runWithDescriptors(c.line, dir_.path(), {{7, ends[1]}});
    close(ends[1]);
    std::string reason;
    char buffer[256];
    ssize_t got;
    while ((got = read(ends[0], buffer, sizeof buffer)) > 0)
      reason.append(buffer, static_cast<std::size_t>(got));
    close(ends[0]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_EQ(reason, c.reason);
  }
  unsetenv("KELVOMA_REASON_FD");
}

// A descriptor named in the environment that is not a pipe (one a caller left
// open on a file) is never written: the copy writes only its destination.
TEST_F(CopyCommandTest, AReasonDescriptorThatIsNoPipeIsNotWritten) {
  const std::string log = dir_.path() + "/log.txt";
  const int file = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  ASSERT_EQ(setenv("KELVOMA_REASON_FD", "7", 1), 0);
  const int status = runWithDescriptors("copy nothere.scr new.dat", dir_.path(), {{7, file}});
  unsetenv("KELVOMA_REASON_FD");
  close(file);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  struct stat written {};
  ASSERT_EQ(stat(log.c_str(), &written), 0);
  EXPECT_EQ(written.st_size, 0);
}

// A faulty copy would replace the device itself; as root that would break the
// system's /dev/null, so these runs go as an unprivileged user where possible.
class CopyToDeviceTest : public CopyCommandTest {
 protected:
  void SetUp() override {
    CopyCommandTest::SetUp();
    if (geteuid() == 0 && !canRunUnprivileged(dir_.path())) {
      GTEST_SKIP() << "cannot run as user 65534 in " << dir_.path();
    }
  }
  RunResult runSafely(const std::string& line) {
    return runLine(line, RunOptions(dir_.path()).asUnprivileged(geteuid() == 0));
  }
};

TEST_F(CopyToDeviceTest, WritesToDeviceInPlace) {
  EXPECT_EQ(runSafely("copy a.txt /dev/null").output, kOneCopied);
  EXPECT_EQ(runSafely("copy a.txt \\dev\\NULL").output, kOneCopied);
  struct stat status;
  ASSERT_EQ(lstat("/dev/null", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
}

TEST_F(CopyToDeviceTest, FullDeviceIsInsufficientDiskSpace) {
  RunResult result = runSafely("copy a.txt /dev/full");
  EXPECT_EQ(result.output, std::string("Insufficient disk space\n") + kNoneCopied);
  EXPECT_EQ(result.exitCode(), 1);
}

// ------------------------------------------------ how the interpreter is called

struct InvocationCase {
  std::vector<std::string> arguments;
  std::string input;
  std::string output;
  int status;
  const char* created;  ///< a file the run makes, or nullptr
};

std::string describe(const InvocationCase& c) {
  std::string text = "args";
  for (const std::string& word : c.arguments) text += " " + word;
  return text + " input " + c.input;
}

void PrintTo(const InvocationCase& c, std::ostream* out) { *out << printable(describe(c)); }

class InvocationTest : public CopyCommandTest,
                       public ::testing::WithParamInterface<InvocationCase> {};

TEST_P(InvocationTest, RunsWhatItIsGiven) {
  const InvocationCase& c = GetParam();
  std::vector<std::string> before = treeOf(dir_.path());
  RunResult result = runCommand(c.arguments, RunOptions(dir_.path()).withInput(c.input));
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(result.exitCode(), c.status);
  if (c.created != nullptr) {
    EXPECT_EQ(readFile(dir_ / c.created), "alpha");
    before = withName(before, c.created);
  }
  EXPECT_EQ(treeOf(dir_.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, InvocationTest,
    ::testing::Values(
        // kelvoma's own calls: the line as one argument, and no argument at all.
        InvocationCase{{"/C", "copy a.txt b.txt"}, "", kOneCopied, 0, "b.txt"},
        InvocationCase{{"/C", ""}, "", "", 0, nullptr}, InvocationCase{{}, "", "", 0, nullptr},
        // From a shell the words may come apart; the switch in either case.
        InvocationCase{{"/c", "copy", "a.txt", "b.txt"}, "", kOneCopied, 0, "b.txt"},
        InvocationCase{{"/C"}, "", "", 0, nullptr},
        InvocationCase{{"/C", "exit"}, "", "", 0, nullptr},
        InvocationCase{{"/X", "copy a.txt b.txt"}, "", "", 1, nullptr},
        InvocationCase{{"copy", "a.txt", "b.txt"}, "", "", 1, nullptr},
        // Lines from standard input: blank lines do nothing, CR LF line ends
        // are understood, `exit` in any case ends the session.
        InvocationCase{
            {}, "copy a.txt b.txt\r\n\n \t\nEXIT\ncopy a.txt c.txt\n", kOneCopied, 0, "b.txt"},
        InvocationCase{{}, "copy a.txt b.txt", kOneCopied, 0, "b.txt"},
        // A line read ends at its first CR or LF: no name ends in a CR.
        InvocationCase{{}, "copy a.txt d.txt\r\r\n", kOneCopied, 0, "d.txt"},
        InvocationCase{{}, "copy a.txt d.txt\rexit\rcopy a.txt e.txt\r", kOneCopied, 0, "d.txt"},
        // The line given with /C is one command: a line end in it runs nothing.
        InvocationCase{{"/C", "copy a.txt d.txt\r\r"}, "", "Syntax error\n", 1, nullptr},
        InvocationCase{
            {"/C", "copy a.txt d.txt\ncopy a.txt e.txt"}, "", "Syntax error\n", 1, nullptr},
        InvocationCase{{},
                       "copy missing b.txt\ncopy a.txt b.txt\n",
                       std::string("File not found - missing\n") + kNoneCopied + kOneCopied,
                       0,
                       "b.txt"},
        // The status is that of the last command run.
        InvocationCase{{},
                       "copy a.txt b.txt\nfrobnicate\n\nexit\n",
                       std::string(kOneCopied) + "Bad command or file name\n",
                       1,
                       "b.txt"}),
    [](const auto& info) { return caseName(info.index, describe(info.param)); });

TEST_F(CopyCommandTest, PromptsWithCurrentDirectoryOnTerminal) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string terminal = ptsname(master);
  // The test keeps the terminal open too, so that its output stays readable
  // after the interpreter has gone.
  int keep = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(keep, 0);

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();
    int fd = open(terminal.c_str(), O_RDWR);
    if (fd < 0 || dup2(fd, 0) < 0 || dup2(fd, 1) < 0 || chdir(dir_.path().c_str()) != 0) {
      _exit(125);
    }
    execl(KELVOMA_COMMAND_PATH, KELVOMA_COMMAND_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  const char input[] = "copy a.txt b.txt\nexit\n";
  ASSERT_EQ(write(master, input, sizeof input - 1), static_cast<ssize_t>(sizeof input - 1));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  ASSERT_EQ(fcntl(master, F_SETFL, O_NONBLOCK), 0);
  std::string screen = readToEnd(master);
  close(keep);
  close(master);

  char* real = realpath(dir_.path().c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  std::string prompt = std::string(real) + ">";
  free(real);
  // Two prompts: one before each line read.
  std::size_t first = screen.find(prompt);
  ASSERT_NE(first, std::string::npos) << screen;
  EXPECT_NE(screen.find(prompt, first + 1), std::string::npos) << screen;
  EXPECT_NE(screen.find("1 file(s) copied"), std::string::npos) << screen;
  EXPECT_EQ(readFile(dir_ / "b.txt"), "alpha");
}

}  // namespace
}  // namespace kelvoma::command::testing
