// The list file on a real directory through the POSIX files: the name
// matched without regard to case in the current directory only, and the
// failures that come at the open or at the first read.
#include "platform/posix/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace kelvoma::platform {
namespace {

/// A scratch directory that is the current directory while it lives.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = std::filesystem::temp_directory_path() / "kelvoma-list-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScratchDirectory() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(path_);
  }
  void write(const std::string& name, const std::string& text) {
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

/// The first line of the file that openForReading("kelvoma.cfg") finds, or
/// "error N" for the error of the open or the first read.
std::string firstLineOf(PosixFiles& files) {
  OpenResult opened = files.openForReading("kelvoma.cfg");
  if (opened.error != 0) return "error " + std::to_string(opened.error);
  std::uint8_t buffer[256];
  ReadResult got = files.read(opened.handle, buffer);
  EXPECT_EQ(files.close(opened.handle), 0);
  if (got.error != 0) return "error " + std::to_string(got.error);
  std::string text(reinterpret_cast<const char*>(buffer), got.count);
  return text.substr(0, text.find('\r'));
}

TEST(PosixFilesTest, NamesAreMatchedWithoutRegardToCase) {
  PosixFiles files;
  ScratchDirectory scratch;
  EXPECT_EQ(firstLineOf(files), "error 53");
  scratch.write("KELVOMA.CFG", "upper\r\n");
  EXPECT_EQ(firstLineOf(files), "upper");
  scratch.write("Kelvoma.cfg", "mixed\r\n");
  EXPECT_EQ(firstLineOf(files), "upper");  // of several, the first bytewise
  scratch.write("kelvoma.cfg", "exact\r\n");
  EXPECT_EQ(firstLineOf(files), "exact");
  scratch.write("kelvoma.cfgx", "longer\r\n");
  EXPECT_EQ(firstLineOf(files), "exact");
}

TEST(PosixFilesTest, OnlyTheCurrentDirectoryIsSearched) {
  PosixFiles files;
  ScratchDirectory scratch;
  ASSERT_EQ(::mkdir("sub", 0755), 0);
  scratch.write("sub/kelvoma.cfg", "deeper\r\n");
  scratch.write("kelvoma.cfg.bak", "backup\r\n");
  EXPECT_EQ(firstLineOf(files), "error 53");
  // A dangling link of the exact name: not found either.
  ASSERT_EQ(::symlink("missing-target", "kelvoma.cfg"), 0);
  EXPECT_EQ(firstLineOf(files), "error 53");
}

TEST(PosixFilesTest, ADirectoryOfThatNameFailsAtTheFirstRead) {
  PosixFiles files;
  ScratchDirectory scratch;
  ASSERT_EQ(::mkdir("kelvoma.cfg", 0755), 0);
  EXPECT_EQ(firstLineOf(files), "error 75");
}

}  // namespace
}  // namespace kelvoma::platform
