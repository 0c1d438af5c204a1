// The list file on a real directory through the POSIX files: the name
// matched without regard to case in the current directory only, the
// failures that come at the open or at the first read, and reads that wait
// (a FIFO) or are broken off for a key request.
#include "platform/posix/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/posix/signals.h"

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

TEST(PosixFilesTest, AFifoIsWaitedForUntilDataOrAKeyRequest) {
  PosixFiles files;
  PosixSignals signals;
  KeyRequests requests;
  ScratchDirectory scratch;
  ASSERT_EQ(::mkfifo("kelvoma.cfg", 0644), 0);
  std::uint8_t buffer[64];
  // No writer yet: the open does not wait; the read waits for the data and
  // then for the end of it.
  OpenResult opened = files.openForReading("kelvoma.cfg");
  ASSERT_EQ(opened.error, 0);
  signals.installWatch(requests);
  std::thread writer([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int fd = ::open("kelvoma.cfg", O_WRONLY | O_CLOEXEC);
    EXPECT_EQ(::write(fd, "1\r\n", 3), 3);
    ::close(fd);
  });
  ReadResult got = files.read(opened.handle, buffer);
  writer.join();
  EXPECT_EQ(got.count, 3u);
  EXPECT_FALSE(got.interrupted);
  got = files.read(opened.handle, buffer);
  EXPECT_EQ(got.count, 0u);
  EXPECT_EQ(got.error, 0);
  EXPECT_EQ(files.close(opened.handle), 0);

  // No one ever writes: the interrupt key breaks the wait off, unread.
  opened = files.openForReading("kelvoma.cfg");
  ASSERT_EQ(opened.error, 0);
  const pthread_t reader = pthread_self();
  std::thread key([reader] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pthread_kill(reader, SIGINT);
  });
  got = files.read(opened.handle, buffer);
  key.join();
  EXPECT_TRUE(got.interrupted);
  EXPECT_TRUE(requests.breakRequest.load());
  // While the request is not taken, every read gives up at once.
  got = files.read(opened.handle, buffer);
  EXPECT_TRUE(got.interrupted);
  EXPECT_EQ(files.close(opened.handle), 0);
  signals.withdrawWatch();
}

TEST(PosixFilesTest, APendingRequestBreaksOffTheReadOfARegularFile) {
  PosixFiles files;
  PosixSignals signals;
  KeyRequests requests;
  ScratchDirectory scratch;
  scratch.write("kelvoma.cfg", "1\r\n");
  OpenResult opened = files.openForReading("kelvoma.cfg");
  ASSERT_EQ(opened.error, 0);
  signals.installWatch(requests);
  std::uint8_t buffer[64];
  requests.attention.store(true);
  EXPECT_TRUE(files.read(opened.handle, buffer).interrupted);
  requests.attention.store(false);
  EXPECT_EQ(files.read(opened.handle, buffer).count, 3u);
  signals.withdrawWatch();
  EXPECT_EQ(files.close(opened.handle), 0);
}

}  // namespace
}  // namespace kelvoma::platform
