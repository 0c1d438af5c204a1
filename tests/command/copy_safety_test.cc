// A copy that cannot finish leaves the destination as it was, whole, and no
// temporary file behind: refused rights, a full file system, a signal, and a
// kill at random points of a large copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "command_test_support.h"

namespace kelvoma::command::testing {
namespace {

constexpr const char* kNoneCopied = "        0 file(s) copied\n";

int waitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

/// The size of the first entry of `directory` that is not one of `known`, or
/// -1 when there is none.
long long strangerSize(const std::string& directory, const std::vector<std::string>& known) {
  for (const std::string& name : entriesOf(directory)) {
    if (std::find(known.begin(), known.end(), name) != known.end()) continue;
    struct stat status;
    if (lstat((directory + "/" + name).c_str(), &status) == 0) return status.st_size;
  }
  return -1;
}

// ------------------------------------------------ refused rights

struct PermissionCase {
  const char* name;
  mode_t sourceMode;
  mode_t directoryMode;  ///< of out/, which holds the destination
  bool destinationExists;
  mode_t destinationMode;
};

void PrintTo(const PermissionCase& c, std::ostream* out) { *out << c.name; }

class CopyPermissionTest : public ::testing::TestWithParam<PermissionCase> {};

// The files belong to the suite's user; the copy runs as another user when the
// suite is root, since root passes every permission check.
TEST_P(CopyPermissionTest, RefusedCopyIsAccessDenied) {
  const PermissionCase& c = GetParam();
  bool asRoot = geteuid() == 0;
  if (asRoot && !canRunUnprivileged()) GTEST_SKIP() << "cannot drop root rights";
  ScratchDir dir;
  writeFile(dir / "new.scr", "new screen", c.sourceMode);
  ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
  if (c.destinationExists) writeFile(dir / "out/SCREEN.DAT", "old screen", c.destinationMode);
  ASSERT_EQ(chmod((dir / "out").c_str(), c.directoryMode), 0);
  std::vector<std::string> before = entriesOf(dir / "out");

  RunResult result =
      runLine("copy new.scr OUT\\screen.dat", RunOptions(dir.path()).asUnprivileged(asRoot));
  EXPECT_EQ(result.output, std::string("Access denied\n") + kNoneCopied);
  EXPECT_EQ(result.exitCode(), 1);
  EXPECT_EQ(entriesOf(dir / "out"), before);
  if (c.destinationExists) {
    EXPECT_EQ(readFile(dir / "out/SCREEN.DAT"), "old screen");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rights, CopyPermissionTest,
    ::testing::Values(PermissionCase{"ReadOnlyDestination", 0644, 0777, true, 0444},
                      PermissionCase{"DirectoryNotWritable", 0644, 0555, true, 0666},
                      PermissionCase{"NewFileInDirectoryNotWritable", 0644, 0555, false, 0},
                      PermissionCase{"SourceNotReadable", 0000, 0777, true, 0666}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------ a full file system

// The copy runs in a child with a mount namespace of its own, where a small
// tmpfs holds the destination. The child reports what it saw through a pipe:
// the copy's output, the destination's content and the tmpfs's entries.
TEST(CopyNoSpaceTest, FullFileSystemLeavesDestinationWhole) {
  ScratchDir dir;
  writeFile(dir / "big.scr", std::string(2 * 1024 * 1024, 'n'));
  ASSERT_EQ(mkdir((dir / "small").c_str(), 0755), 0);
  int report[2];
  ASSERT_EQ(pipe(report), 0);

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(report[0]);
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        mount("tmpfs", (dir / "small").c_str(), "tmpfs", 0, "size=256k") != 0) {
      _exit(77);
    }
    writeFile(dir / "small/SCREEN.DAT", "old screen");
    RunResult result = runLine("copy big.scr SMALL\\screen.dat", RunOptions(dir.path()));
    std::string text = result.output + "|" + readFile(dir / "small/SCREEN.DAT") + "|";
    for (const std::string& name : entriesOf(dir / "small")) text += name + " ";
    if (write(report[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      _exit(1);
    }
    _exit(0);
  }
  close(report[1]);
  std::string text;
  char buffer[1024];
  ssize_t count;
  while ((count = read(report[0], buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(count));
  }
  close(report[0]);
  int status = waitFor(pid);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
    GTEST_SKIP() << "cannot mount a tmpfs in a mount namespace of its own";
  }
  EXPECT_EQ(text,
            std::string("Insufficient disk space\n") + kNoneCopied + "|old screen|SCREEN.DAT ");
}

// ------------------------------------------------ signals

class CopySignalTest : public ::testing::TestWithParam<int> {};

// The source is a FIFO the test feeds, so that the copy is sure to be in the
// middle, waiting for more, when the signal comes.
TEST_P(CopySignalTest, SignalRemovesTemporaryFileAndEndsTheCopy) {
  const int signal = GetParam();
  ScratchDir dir;
  ASSERT_EQ(mkfifo((dir / "feed").c_str(), 0644), 0);
  writeFile(dir / "SCREEN.DAT", "old screen");
  const std::vector<std::string> known = {"SCREEN.DAT", "feed"};

  pid_t pid = startLine("copy feed SCREEN.DAT", RunOptions(dir.path()));
  int feed = open((dir / "feed").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(feed, 0);
  const std::string chunk(64 * 1024, 'n');
  ASSERT_EQ(write(feed, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
  // Once the temporary file holds the chunk, the copy waits for the next one.
  while (strangerSize(dir.path(), known) < static_cast<long long>(chunk.size())) {
    ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the copy ended early";
    usleep(1000);
  }
  ASSERT_EQ(kill(pid, signal), 0);
  int status = waitFor(pid);
  close(feed);

  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "wait status " << status;
  EXPECT_EQ(entriesOf(dir.path()), known);
  EXPECT_EQ(readFile(dir / "SCREEN.DAT"), "old screen");
}

INSTANTIATE_TEST_SUITE_P(Signals, CopySignalTest, ::testing::Values(SIGHUP, SIGINT, SIGTERM),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// ------------------------------------------------ killed at random points

constexpr std::size_t kBlock = 1024 * 1024;

/// Block `index` of the test's content with the given seed: the same random
/// bytes for every block, stamped with the block's number.
std::string patternBlock(std::uint32_t seed, std::uint64_t index) {
  static std::string base;
  static std::uint32_t baseSeed = 0;
  if (base.empty() || baseSeed != seed) {
    std::mt19937 random(seed);
    base.resize(kBlock);
    for (char& c : base) c = static_cast<char>(random());
    baseSeed = seed;
  }
  std::string block = base;
  std::memcpy(block.data(), &index, sizeof index);
  return block;
}

void writePattern(const std::string& path, std::uint32_t seed, std::size_t blocks) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  for (std::size_t i = 0; i < blocks; ++i) {
    std::string block = patternBlock(seed, i);
    ASSERT_EQ(write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
  }
  close(fd);
}

bool holdsPattern(const std::string& path, std::uint32_t seed, std::size_t blocks) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status;
  bool whole =
      fstat(fd, &status) == 0 && static_cast<std::size_t>(status.st_size) == blocks * kBlock;
  std::string block(kBlock, '\0');
  for (std::size_t i = 0; whole && i < blocks; ++i) {
    whole = read(fd, block.data(), kBlock) == static_cast<ssize_t>(kBlock) &&
            block == patternBlock(seed, i);
  }
  close(fd);
  return whole;
}

// Each round kills the copy once the temporary file has reached a random
// size, the last round once it is complete (while it is flushed and renamed).
// A copy may also finish first. Either way the destination is the old file or
// the new one, whole.
TEST(CopyKillTest, KilledCopyLeavesOldOrNewFileWhole) {
  constexpr std::uint32_t kOld = 1;
  constexpr std::uint32_t kNew = 2;
  constexpr std::size_t kOldBlocks = 3;
  constexpr std::size_t kNewBlocks = 200;
  constexpr int kRounds = 5;
  ScratchDir dir;
  writePattern(dir / "new.scr", kNew, kNewBlocks);
  const std::vector<std::string> known = {"SCREEN.DAT", "new.scr"};
  std::random_device seeder;
  const unsigned seed = seeder();
  std::mt19937 random(seed);
  SCOPED_TRACE("random seed " + std::to_string(seed));

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    writePattern(dir / "SCREEN.DAT", kOld, kOldBlocks);
    const long long total = static_cast<long long>(kNewBlocks * kBlock);
    long long threshold = round == kRounds - 1
                              ? total
                              : std::uniform_int_distribution<long long>(0, total - 1)(random);
    pid_t pid = startLine("copy new.scr SCREEN.DAT", RunOptions(dir.path()));
    bool ended = false;
    while (!ended && strangerSize(dir.path(), known) < threshold) {
      ended = waitpid(pid, nullptr, WNOHANG) == pid;
      if (!ended) usleep(200);
    }
    if (!ended) {
      kill(pid, SIGKILL);
      waitFor(pid);
    }

    bool old = holdsPattern(dir / "SCREEN.DAT", kOld, kOldBlocks);
    bool replaced = holdsPattern(dir / "SCREEN.DAT", kNew, kNewBlocks);
    EXPECT_TRUE(old || replaced) << "threshold " << threshold;
    // A kill leaves the temporary file for want of a chance to remove it; at
    // most that one.
    std::vector<std::string> names = entriesOf(dir.path());
    EXPECT_LE(names.size(), known.size() + 1);
    for (const std::string& name : names) {
      if (std::find(known.begin(), known.end(), name) == known.end()) unlink((dir / name).c_str());
    }
  }
}

}  // namespace
}  // namespace kelvoma::command::testing
