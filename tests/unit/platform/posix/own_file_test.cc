// The program's own file: found from the name it was started by as the
// shell found it (a path, or the first executable of that name in PATH),
// always as a path that stays right once the working directory changes and
// with its links followed; and the name that opens it, the very file that
// runs.
#include "platform/posix/own_file.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "scratch_directory.h"

namespace kelvoma::platform {
namespace {

/// Sets PATH while it lives, then puts it back.
class PathSetting {
 public:
  explicit PathSetting(const std::string& value) {
    if (const char* now = ::getenv("PATH")) before_ = now;
    ::setenv("PATH", value.c_str(), 1);
  }
  ~PathSetting() {
    if (before_)
      ::setenv("PATH", before_->c_str(), 1);
    else
      ::unsetenv("PATH");
  }
  PathSetting(const PathSetting&) = delete;
  PathSetting& operator=(const PathSetting&) = delete;

 private:
  std::optional<std::string> before_;
};

TEST(OwnFileTest, TheNameItWasStartedByIsLookedForAsTheShellDid) {
  ScratchDirectory scratch("kelvoma-own-file");
  const std::string here = std::filesystem::current_path();
  for (const char* directory : {"first", "second", "second/under"})
    ASSERT_EQ(::mkdir(directory, 0755), 0);
  scratch.write("first/plain", "");  // not executable: passed over
  for (const char* program : {"plain", "second/plain", "second/under/kelvoma"}) {
    scratch.write(program, "");
    ASSERT_EQ(::chmod(program, 0755), 0);
  }
  const struct {
    const char* name;
    const char* argv0;
    std::string path;
    std::string found;
  } cases[] = {
      {"absolute", "/opt/kelvoma/bin/kelvoma", "", "/opt/kelvoma/bin/kelvoma"},
      {"with a slash", "second/under/kelvoma", "", here + "/second/under/kelvoma"},
      {"in PATH", "plain", here + "/first:" + here + "/second", here + "/second/plain"},
      {"in a relative entry of PATH", "kelvoma", "second/under", here + "/second/under/kelvoma"},
      {"in an empty entry of PATH", "plain", here + "/first::/nonexistent", here + "/plain"},
      {"through a link", "link", here + "/first", here + "/second/under/kelvoma"},
      {"with doubled slashes", "second//under/./kelvoma", "", here + "/second/under/kelvoma"},
      {"nowhere", "kelvoma", here + "/first", "kelvoma"},
  };
  ASSERT_EQ(::symlink("../second/under/kelvoma", "first/link"), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PathSetting path(c.path);
    EXPECT_EQ(ownFileByName(c.argv0), c.found);
  }
}

TEST(OwnFileTest, TheNameToOpenIsTheFileThatRuns) {
  char running[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", running, sizeof running - 1);
  ASSERT_GT(length, 0);
  running[length] = '\0';
  ScratchDirectory scratch("kelvoma-own-file");  // another working directory
  EXPECT_EQ(ownFile(running), running);
  struct stat opened {
  }, runs{};
  ASSERT_EQ(::stat(ownFileToOpen().c_str(), &opened), 0);
  ASSERT_EQ(::stat(running, &runs), 0);
  EXPECT_EQ(opened.st_dev, runs.st_dev);
  EXPECT_EQ(opened.st_ino, runs.st_ino);
}

}  // namespace
}  // namespace kelvoma::platform
