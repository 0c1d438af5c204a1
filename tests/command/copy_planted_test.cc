// kelvoma-command in a directory that other users share, as /tmp: links are
// followed only as the kernel allows (fs.protected_symlinks), and a name
// another user planted in another case does not stand for a missing one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "command_test_support.h"

namespace kelvoma::command::testing {
namespace {

constexpr uid_t kCopier = 65534;   ///< the user who copies
constexpr uid_t kPlanter = 65533;  ///< another user, who plants entries

void giveTo(const std::string& path, uid_t user, gid_t group) {
  ASSERT_EQ(lchown(path.c_str(), user, group), 0) << path << ": " << std::strerror(errno);
}

bool isLink(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// ------------------------------------------------ planted links and names

// The kernel's link protection for the whole machine; put back as it was.
// The setting is the machine's: a lock of the machine's own (not only the
// test run's) keeps another test run from putting it back while this one
// relies on it.
class ProtectedSymlinks {
 public:
  ProtectedSymlinks() {
    lock_ = ::open("/run/lock/kelvoma-protected-symlinks.lock",
                   O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock_ < 0)
      lock_ = ::open("/tmp/kelvoma-protected-symlinks.lock",
                     O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock_ >= 0) {
      while (::flock(lock_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
    before_ = readFile("/proc/sys/fs/protected_symlinks").substr(0, 1);
    enabled_ = before_ == "1" || writeProcFile("/proc/sys/fs/protected_symlinks", "1");
  }
  ~ProtectedSymlinks() {
    if (!before_.empty() && before_ != "1") {
      writeProcFile("/proc/sys/fs/protected_symlinks", before_);
    }
    if (lock_ >= 0) ::close(lock_);
  }
  ProtectedSymlinks(const ProtectedSymlinks&) = delete;
  ProtectedSymlinks& operator=(const ProtectedSymlinks&) = delete;
  bool enabled() const { return enabled_; }

 private:
  int lock_ = -1;
  std::string before_;
  bool enabled_ = false;
};

struct PlantCase {
  const char* name;
  const char* planted;  ///< the entry that is put in the shared directory
  const char* points;   ///< what it links to (below victim/), or nullptr for a file
  uid_t owner;          ///< of the planted entry
  const char* written;  ///< the name the copy is given
  bool copied;
  const char* changed;  ///< the file that then holds the new screen
};

void PrintTo(const PlantCase& c, std::ostream* out) { *out << c.name; }

class PlantedEntryTest : public ::testing::TestWithParam<PlantCase> {};

// shared/ is a sticky directory open to all, like /tmp, owned by root; the
// copying user keeps its files in victim/. Another user plants entries in
// shared/; the kernel would refuse `cat new.scr > NAME` through them, and so
// does the copy, leaving every file as it was and creating none.
TEST_P(PlantedEntryTest, FollowsOnlyWhatTheKernelAllows) {
  const PlantCase& c = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  ScratchDir dir;
  if (!canRunUnprivileged(dir.path())) GTEST_SKIP() << "cannot run as user 65534";
  static ProtectedSymlinks protection;
  if (!protection.enabled()) GTEST_SKIP() << "fs.protected_symlinks is 0 and cannot be set";

  ASSERT_EQ(mkdir((dir / "victim").c_str(), 0755), 0);
  giveTo(dir / "victim", kCopier, kCopier);
  writeFile(dir / "victim/important", "precious", 0644);
  giveTo(dir / "victim/important", kCopier, kCopier);
  ASSERT_EQ(mkdir((dir / "shared").c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir / "shared").c_str(), 01777), 0);
  writeFile(dir / "shared/new.scr", "new screen");
  giveTo(dir / "shared/new.scr", kCopier, kCopier);
  const std::string planted = dir / (std::string("shared/") + c.planted);
  if (c.points != nullptr) {
    ASSERT_EQ(symlink((dir / (std::string("victim/") + c.points)).c_str(), planted.c_str()), 0);
  } else {
    writeFile(planted, "planted", 0666);
  }
  giveTo(planted, c.owner, c.owner);
  const std::vector<std::string> before = treeOf(dir.path());

  RunResult result = runLine(std::string("copy new.scr ") + c.written,
                             RunOptions(dir / "shared").asUnprivileged());
  if (!c.copied) {
    EXPECT_EQ(result.output, std::string("Access denied\n") + kNoneCopied);
    EXPECT_EQ(result.exitCode(), 1);
    EXPECT_EQ(treeOf(dir.path()), before);
    EXPECT_EQ(readFile(dir / "victim/important"), "precious");
    if (c.points == nullptr) {
      EXPECT_EQ(readFile(planted), "planted");
    }
  } else {
    EXPECT_EQ(result.output, kOneCopied);
    EXPECT_EQ(readFile(dir / c.changed), "new screen");
    EXPECT_EQ(treeOf(dir.path()), withName(before, c.changed));
    EXPECT_EQ(isLink(planted), c.points != nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Shared, PlantedEntryTest,
                         ::testing::Values(PlantCase{"LinkToVictimsFile", "SCREEN.DAT", "important",
                                                     kPlanter, "SCREEN.DAT", false, nullptr},
                                           PlantCase{"DanglingLink", "SCREEN.DAT", "absent",
                                                     kPlanter, "SCREEN.DAT", false, nullptr},
                                           PlantCase{"CaseVariantLink", "screen.dat", "important",
                                                     kPlanter, "SCREEN.DAT", false, nullptr},
                                           PlantCase{"CaseVariantFile", "screen.dat", nullptr,
                                                     kPlanter, "SCREEN.DAT", false, nullptr},
                                           PlantCase{"OthersFileOfThatName", "SCREEN.DAT", nullptr,
                                                     kPlanter, "SCREEN.DAT", false, nullptr},
                                           // What the user planted himself is his to use.
                                           PlantCase{"OwnLink", "SCREEN.DAT", "important", kCopier,
                                                     "SCREEN.DAT", true, "victim/important"},
                                           PlantCase{"OwnDanglingLink", "SCREEN.DAT", "fresh",
                                                     kCopier, "SCREEN.DAT", true, "victim/fresh"},
                                           PlantCase{"OwnCaseVariant", "screen.dat", nullptr,
                                                     kCopier, "SCREEN.DAT", true,
                                                     "shared/screen.dat"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvoma::command::testing
