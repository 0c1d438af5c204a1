// A copy that cannot finish leaves the destination as it was, whole, and no
// temporary file behind: refused rights, no space left, and a signal (SIGKILL
// among them) at random moments of a large copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "command_test_support.h"

namespace kelvoma::command::testing {
namespace {

int waitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

/// A run of the interpreter that is ended and reaped on every way out of a
/// test, a failed assertion too.
class RunGuard {
 public:
  explicit RunGuard(pid_t pid) : pid_(pid) {}
  ~RunGuard() { kill(); }
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;

  pid_t pid() const { return pid_; }
  /// Waits for the run to end and returns its wait status.
  int wait() {
    int status = waitFor(pid_);
    pid_ = -1;
    return status;
  }
  /// Ends the run with SIGKILL, when it has not ended yet, and reaps it.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    wait();
  }

 private:
  pid_t pid_;
};

long long sizeOf(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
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
  ScratchDir dir;
  if (asRoot && !canRunUnprivileged(dir.path())) {
    GTEST_SKIP() << "cannot run as user 65534 in " << dir.path();
  }
  writeFile(dir / "new.scr", "new screen", c.sourceMode);
  ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
  if (c.destinationExists) writeFile(dir / "out/SCREEN.DAT", "old screen", c.destinationMode);
  // The copying user's own file: one of another owner is written in place.
  if (c.destinationExists && asRoot) {
    ASSERT_EQ(chown((dir / "out/SCREEN.DAT").c_str(), 65534, 65534), 0);
  }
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

// ------------------------------------------------ no space left

constexpr long long kRoom = 256 * 1024;

struct SpaceCase {
  const char* name;
  /// Runs in a child before the copy and limits the room for data in
  /// `directory`; an empty text when it did, else why it cannot.
  std::string (*limit)(const std::string& directory);
};

void PrintTo(const SpaceCase& c, std::ostream* out) { *out << c.name; }

// A file system that is full: the writes fail with ENOSPC.
std::string mountSmallFileSystem(const std::string& directory) {
  if (!enterOwnMountNamespace()) return "no mount namespace of its own";
  std::string options = "size=" + std::to_string(kRoom) + ",mode=0755";
  if (mount("tmpfs", directory.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    return std::string("tmpfs not mounted: ") + std::strerror(errno);
  }
  return "";
}

// The file size limit of the process: the writes fail with EFBIG, and the
// signal SIGXFSZ that goes with them must not end the copy halfway.
std::string limitFileSize(const std::string&) {
  struct rlimit limit = {static_cast<rlim_t>(kRoom), static_cast<rlim_t>(kRoom)};
  return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? "" : std::strerror(errno);
}

/// How the destination of a copy that does not fit is written.
enum class Written {
  replaced,         ///< a new file takes its name
  inPlace,          ///< it has a second hard link: written in place
  inPlaceByOthers,  ///< the same, by another user than its owner
};

const char* writtenName(Written written) {
  switch (written) {
    case Written::replaced:
      return "";
    case Written::inPlace:
      return "InPlace";
    case Written::inPlaceByOthers:
      return "InPlaceByAnotherUser";
  }
  return "";
}

class CopyNoSpaceTest : public ::testing::TestWithParam<std::tuple<SpaceCase, Written>> {};

// The copy runs in a child that has limited the room first. The child reports
// what it saw through a pipe, in a few short fields: the copy's output and
// status, the destination and the names beside it. A file written in place
// keeps its old content too: the room is made sure before it is written over.
TEST_P(CopyNoSpaceTest, LeavesDestinationWholeAndNoNewFile) {
  const auto& [c, written] = GetParam();
  ScratchDir dir;
  if (written == Written::inPlaceByOthers && !canRunUnprivileged(dir.path()))
    GTEST_SKIP() << "runs as another user need root";
  writeFile(dir / "big.scr", std::string(8 * kRoom, 'n'));
  ASSERT_EQ(mkdir((dir / "small").c_str(), 0755), 0);
  const std::string old = written == Written::replaced ? "old screen" : std::string(kRoom / 2, 'o');
  std::string text = reportOfChild([&, written = written, limit = c.limit] {
    std::string refused = limit(dir / "small");
    if (!refused.empty()) return "skip: " + refused;
    writeFile(dir / "small/SCREEN.DAT", old, 0666);
    if (written != Written::replaced &&
        link((dir / "small/SCREEN.DAT").c_str(), (dir / "small/OTHER.DAT").c_str()) != 0)
      return std::string("error: no hard link");
    RunResult result =
        runLine("copy big.scr SMALL\\screen.dat",
                RunOptions(dir.path()).asUnprivileged(written == Written::inPlaceByOthers));
    std::string seen = result.output + "status " + std::to_string(result.exitCode()) + "|" +
                       (readFile(dir / "small/SCREEN.DAT") == old ? "old" : "changed") + "|";
    for (const std::string& name : entriesOf(dir / "small")) seen += name + " ";
    return seen;
  });
  if (text.rfind("skip: ", 0) == 0) GTEST_SKIP() << "cannot limit the room: " << text.substr(6);
  EXPECT_EQ(text, std::string("Insufficient disk space\n") + kNoneCopied + "status 1|old|" +
                      (written == Written::replaced ? "SCREEN.DAT " : "OTHER.DAT SCREEN.DAT "));
}

INSTANTIATE_TEST_SUITE_P(
    Room, CopyNoSpaceTest,
    ::testing::Combine(::testing::Values(SpaceCase{"FullFileSystem", mountSmallFileSystem},
                                         SpaceCase{"FileSizeLimit", limitFileSize}),
                       ::testing::Values(Written::replaced, Written::inPlace,
                                         Written::inPlaceByOthers)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + writtenName(std::get<1>(info.param));
    });

// A copy that fails when the disk fills takes away what it made: the named
// temporary file, where the file system has no unnamed files, and the empty
// file the kernel made through a link that led to no file (the link stays).
TEST(CopyNoSpace, AFailedCopyTakesAwayWhatItMade) {
  const struct {
    const char* name;
    bool namedTemporary;
    bool throughDanglingLink;
    const char* entries;  ///< what the directory holds after the copy
  } cases[] = {
      {"a named temporary file", true, false, "SCREEN.DAT "},
      {"a file made through a link to no file", false, true, "SCREEN.DAT "},
      {"both", true, true, "SCREEN.DAT "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options(std::string{});
    if (c.namedTemporary) {
#ifdef KELVOMA_NO_UNNAMED_FILES
      options.withEnv(std::string("LD_PRELOAD=") + KELVOMA_NO_UNNAMED_FILES);
#else
      GTEST_SKIP() << "no library to take unnamed files away in this build";
#endif
    }
    ScratchDir dir;
    options.directory = dir.path();
    writeFile(dir / "big.scr", std::string(8 * kRoom, 'n'));
    ASSERT_EQ(mkdir((dir / "small").c_str(), 0755), 0);
    std::string text = reportOfChild([&] {
      std::string refused = mountSmallFileSystem(dir / "small");
      if (!refused.empty()) return "skip: " + refused;
      if (c.throughDanglingLink) {
        if (symlink("NEW.DAT", (dir / "small/SCREEN.DAT").c_str()) != 0)
          return std::string("symlink");
      } else {
        writeFile(dir / "small/SCREEN.DAT", "old screen");
      }
      RunResult result = runLine("copy big.scr SMALL\\screen.dat", options);
      std::string seen = result.output + "status " + std::to_string(result.exitCode()) + "|";
      for (const std::string& name : entriesOf(dir / "small")) seen += name + " ";
      return seen;
    });
    if (text.rfind("skip: ", 0) == 0) GTEST_SKIP() << "cannot limit the room: " << text.substr(6);
    EXPECT_EQ(text,
              std::string("Insufficient disk space\n") + kNoneCopied + "status 1|" + c.entries);
  }
}

// ------------------------------------------------ killed at random moments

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

struct InterruptCase {
  int signal;
  /// The file system has no unnamed files: the copy writes a named
  /// temporary file, which the signal's handler must take away.
  bool namedTemporary;
};

void PrintTo(const InterruptCase& c, std::ostream* out) {
  *out << sigabbrev_np(c.signal) << (c.namedTemporary ? " with a named temporary file" : "");
}

class CopyInterruptTest : public ::testing::TestWithParam<InterruptCase> {};

// A first copy, left to finish, shows how long a copy lasts; each round then
// sends the signal at a random moment of that span, which may fall in the
// reading, the writing, the flush or the naming, or after the end. Either way
// the destination is the old file or the new one, whole, and no other file is
// left beside it: the new file has no name until it is complete, or, where
// it must have one from the start, the signal's handler removes it.
TEST_P(CopyInterruptTest, LeavesOldOrNewFileWholeAndNothingElse) {
  const int signal = GetParam().signal;
#ifdef KELVOMA_PORTABLE
  if (signal == SIGKILL) GTEST_SKIP() << linux_only::kUnnamedFiles;
#endif
  RunOptions options(std::string{});
  if (GetParam().namedTemporary) {
#ifdef KELVOMA_NO_UNNAMED_FILES
    options.withEnv(std::string("LD_PRELOAD=") + KELVOMA_NO_UNNAMED_FILES);
#else
    GTEST_SKIP() << "no library to take unnamed files away in this build";
#endif
  }
  constexpr std::uint32_t kOld = 1;
  constexpr std::uint32_t kNew = 2;
  constexpr std::size_t kOldBlocks = 3;
  constexpr std::size_t kNewBlocks = 24;
  constexpr int kRounds = 8;
  ScratchDir dir;
  writePattern(dir / "new.scr", kNew, kNewBlocks);
  const std::vector<std::string> known = {"SCREEN.DAT", "new.scr"};
  options.directory = dir.path();

  writePattern(dir / "SCREEN.DAT", kOld, kOldBlocks);
  const auto start = std::chrono::steady_clock::now();
  RunGuard first(startLine("copy new.scr SCREEN.DAT", options));
  int status = first.wait();
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  ASSERT_TRUE(holdsPattern(dir / "SCREEN.DAT", kNew, kNewBlocks));

  std::random_device seeder;
  const unsigned seed = seeder();
  std::mt19937 random(seed);
  std::uniform_int_distribution<long long> moment(0, span.count());
  SCOPED_TRACE("random seed " + std::to_string(seed));
  for (int round = 0; round < kRounds; ++round) {
    writePattern(dir / "SCREEN.DAT", kOld, kOldBlocks);
    const long long delay = moment(random);
    SCOPED_TRACE("round " + std::to_string(round) + ", signalled after " + std::to_string(delay) +
                 " us of " + std::to_string(span.count()));
    RunGuard run(startLine("copy new.scr SCREEN.DAT", options));
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    ::kill(run.pid(), signal);
    status = run.wait();
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == signal) ||
                (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << "wait status " << status;

    bool old = holdsPattern(dir / "SCREEN.DAT", kOld, kOldBlocks);
    bool replaced = holdsPattern(dir / "SCREEN.DAT", kNew, kNewBlocks);
    EXPECT_TRUE(old || replaced) << "destination of " << sizeOf(dir / "SCREEN.DAT") << " bytes";
    // SIGKILL cannot be held back: one that falls between the link that
    // names the whole new file and the rename over the destination leaves
    // that file under its temporary name, the destination still old.
    std::vector<std::string> entries = entriesOf(dir.path());
    if (signal == SIGKILL && old && entries.size() == known.size() + 1 &&
        entries.front().starts_with(".kelvoma-copy-") &&
        holdsPattern(dir / entries.front(), kNew, kNewBlocks)) {
      entries.erase(entries.begin());
    }
    EXPECT_EQ(entries, known);
    for (const std::string& name : entriesOf(dir.path())) {
      if (std::find(known.begin(), known.end(), name) == known.end()) unlink((dir / name).c_str());
    }
  }
}

// After a SIGKILL a named temporary file can remain: no handler runs.
INSTANTIATE_TEST_SUITE_P(
    Signals, CopyInterruptTest,
    ::testing::Values(InterruptCase{SIGKILL, false}, InterruptCase{SIGHUP, false},
                      InterruptCase{SIGINT, false}, InterruptCase{SIGQUIT, false},
                      InterruptCase{SIGTERM, false}, InterruptCase{SIGHUP, true},
                      InterruptCase{SIGINT, true}, InterruptCase{SIGQUIT, true},
                      InterruptCase{SIGTERM, true}, InterruptCase{SIGUSR1, true},
                      InterruptCase{SIGUSR2, true}, InterruptCase{SIGALRM, true},
                      InterruptCase{SIGXCPU, true}, InterruptCase{SIGVTALRM, true},
                      InterruptCase{SIGUSR1, false}),
    [](const auto& info) {
      return std::string(sigabbrev_np(info.param.signal)) +
             (info.param.namedTemporary ? "_NamedTemporary" : "");
    });

}  // namespace
}  // namespace kelvoma::command::testing
