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
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/posix/signals.h"
#include "scratch_directory.h"

namespace kelvoma::platform {
namespace {

/// Waits until the thread `thread` of this process sleeps in ppoll() (or,
/// in the portable build, poll()), as a read that waits for a FIFO or a key
/// request does; a test failure when it never does.
void awaitWaitingRead(pid_t thread) {
  const std::string path = "/proc/self/task/" + std::to_string(thread) + "/syscall";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
#ifdef KELVOMA_PORTABLE
  const long waits = SYS_poll;
#else
  const long waits = SYS_ppoll;
#endif
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(path);
    long number = -1;
    if (in >> number && number == waits) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ADD_FAILURE() << "the read never waited";
}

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
  ScratchDirectory scratch("kelvoma-list");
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

// Who else may change the list or the current directory, from their owner
// and mode; the list found without regard to case, as the open finds it.
TEST(PosixFilesTest, OtherWritersOfTheListAndItsDirectory) {
  PosixFiles files;
  ScratchDirectory scratch("kelvoma-owners");
  EXPECT_FALSE(files.otherWritersOf("kelvoma.cfg").has_value());
  scratch.write("KELVOMA.CFG", "1\r\n");
  ASSERT_EQ(::chmod("KELVOMA.CFG", 0644), 0);
  ASSERT_EQ(::chmod(".", 0755), 0);
  std::optional<OtherWriters> list = files.otherWritersOf("kelvoma.cfg");
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(list->owner, "");
  EXPECT_FALSE(list->othersMayWrite);
  ASSERT_EQ(::chmod("KELVOMA.CFG", 0646), 0);
  EXPECT_TRUE(files.otherWritersOf("kelvoma.cfg")->othersMayWrite);
  ASSERT_EQ(::chmod(".", 01777), 0);
  std::optional<OtherWriters> directory = files.otherWritersOf("");
  ASSERT_TRUE(directory.has_value());
  EXPECT_TRUE(directory->othersMayWrite);
  EXPECT_TRUE(directory->sticky);
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  ASSERT_EQ(::chown("KELVOMA.CFG", 65534, static_cast<gid_t>(-1)), 0);
  EXPECT_NE(files.otherWritersOf("kelvoma.cfg")->owner, "");
  ASSERT_EQ(::chown("KELVOMA.CFG", 0, static_cast<gid_t>(-1)), 0);
  EXPECT_EQ(files.otherWritersOf("kelvoma.cfg")->owner, "");  // root is trusted
}

TEST(PosixFilesTest, OnlyTheCurrentDirectoryIsSearched) {
  PosixFiles files;
  ScratchDirectory scratch("kelvoma-list");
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
  ScratchDirectory scratch("kelvoma-list");
  ASSERT_EQ(::mkdir("kelvoma.cfg", 0755), 0);
  EXPECT_EQ(firstLineOf(files), "error 75");
}

TEST(PosixFilesTest, AFifoIsWaitedForUntilDataOrAKeyRequest) {
  PosixFiles files;
  PosixSignals signals;
  KeyRequests requests;
  ScratchDirectory scratch("kelvoma-list");
  ASSERT_EQ(::mkfifo("kelvoma.cfg", 0644), 0);
  std::uint8_t buffer[64];
  // No writer yet: the open does not wait; the read waits for the data and
  // then for the end of it.
  OpenResult opened = files.openForReading("kelvoma.cfg");
  ASSERT_EQ(opened.error, 0);
  signals.installWatch(requests);
  const pid_t reader = ::gettid();
  std::thread writer([reader] {
    awaitWaitingRead(reader);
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
  const pthread_t self = pthread_self();
  std::thread key([self, reader] {
    awaitWaitingRead(reader);
    pthread_kill(self, SIGINT);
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
  ScratchDirectory scratch("kelvoma-list");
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
