// Whether the system starts a program, judged without running it: the
// kernel's answer through a traced child, the rules that stand in for it
// where no child can be traced, and the reason each gives, on files made for
// each way a start fails. Nothing judged ever runs.
#include "platform/posix/start_judgement.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/posix/own_file.h"
#include "scratch_directory.h"

namespace kelvoma::platform {
namespace {

using Why = StartJudgement::Why;

/// /bin/true with another machine's number in its ELF header.
std::string programOfAnotherMachine() {
  std::ifstream in("/bin/true", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() > 20) {
    bytes[18] = static_cast<char>(bytes[18] == '\x15' ? '\x16' : '\x15');  // PowerPC64 or S/390
    bytes[19] = 0;
  }
  return bytes;
}

TEST(StartJudgement, TheKernelsAnswerAndItsReason) {
  // The rules compare a program's header with the running program's own, as
  // kelvoma finds it at its start.
  char running[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", running, sizeof running - 1);
  ASSERT_GT(length, 0);
  ownFile(std::string(running, static_cast<std::size_t>(length)));
  ScratchDirectory scratch("kelvoma-start");
  const struct {
    std::string name;
    std::string file;  ///< what the file holds; none: not made
    mode_t mode;
    int error;  ///< execve's errno
    Why why;
    std::string about;
  } cases[] = {
      {"RUNS", "#!/bin/sh\ntouch RAN\n", 0755, 0, Why::starts, ""},
      {"NOHEADER", "touch RAN\n", 0755, ENOEXEC, Why::noHeader, ""},
      {"NOSHELL", "#!/nonexistent/sh\ntouch RAN\n", 0755, ENOENT, Why::scriptInterpreterMissing,
       "/nonexistent/sh"},
      {"CRLF", "#!/bin/sh\r\ntouch RAN\r\n", 0755, ENOENT, Why::scriptInterpreterMissing,
       "/bin/sh\r"},
      {"PLAINSHELL", "#!./PLAIN\n", 0755, EACCES, Why::scriptInterpreterNotExecutable, "./PLAIN"},
      {"NESTED", "#!./NOHEADER\n", 0755, ENOEXEC, Why::scriptInterpreterNotStarted, "./NOHEADER"},
      {"EMPTYLINE", "#!\ntouch RAN\n", 0755, ENOEXEC, Why::scriptLineUnreadable, ""},
      {"OTHERMACHINE", programOfAnotherMachine(), 0755, ENOEXEC, Why::otherProgramForm, ""},
      {"PLAIN", "#!/bin/sh\ntouch RAN\n", 0644, EACCES, Why::notExecutable, ""},
      {"MISSING", "", 0, ENOENT, Why::missing, ""},
      {"NOHEADER/UNDER", "", 0, ENOTDIR, Why::pathNotDirectory, ""},
      {"DIRECTORY", "", 0, EACCES, Why::notRegularFile, ""},
      {"LOOP", "", 0, ELOOP, Why::tooManyLinks, ""},
      {std::string(300, 'N'), "", 0, ENAMETOOLONG, Why::refused, ""},
      // Five scripts may stand in a row before a program; a sixth is too many.
      {"CHAIN1", "#!/bin/sh\ntouch RAN\n", 0755, 0, Why::starts, ""},
      {"CHAIN2", "#!./CHAIN1\n", 0755, 0, Why::starts, ""},
      {"CHAIN3", "#!./CHAIN2\n", 0755, 0, Why::starts, ""},
      {"CHAIN4", "#!./CHAIN3\n", 0755, 0, Why::starts, ""},
      {"CHAIN5", "#!./CHAIN4\n", 0755, 0, Why::starts, ""},
      {"CHAIN6", "#!./CHAIN5\n", 0755, ELOOP, Why::tooManyLinks, ""},
  };
  ASSERT_EQ(::mkdir("DIRECTORY", 0755), 0);
  ASSERT_EQ(::symlink("LOOP", "LOOP"), 0);
  for (const auto& c : cases) {
    if (c.mode == 0) continue;
    scratch.write(c.name, c.file);
    ASSERT_EQ(::chmod(c.name.c_str(), c.mode), 0);
  }
  bool traced = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<int> kernel = tracedExecError(c.name);
    if (kernel)
      EXPECT_EQ(*kernel, c.error);
    else
      traced = false;
    EXPECT_EQ(execErrorByRules(c.name), c.error);
    const StartJudgement judgement = judgeStart(c.name);
    EXPECT_EQ(judgement.error, c.error == 0 ? 0 : 5);
    EXPECT_EQ(judgement.why, c.why);
    EXPECT_EQ(judgement.about, c.about);
  }
  EXPECT_NE(::access("RAN", F_OK), 0) << "a program judged has run";
  if (!traced) GTEST_SKIP() << "no traced child here: only the rules were held to the cases";
}

}  // namespace
}  // namespace kelvoma::platform
