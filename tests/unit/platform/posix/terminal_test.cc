// The backend's one write loop on real descriptors: a descriptor in
// non-blocking mode (shared with a program that set it so) takes all the
// bytes as room comes, and a write that fails is told, with its errno.
#include "platform/posix/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace kelvoma::platform {
namespace {

TEST(WriteAllTest, ANonBlockingPipeTakesEveryByteAsItsReaderMakesRoom) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ASSERT_EQ(::fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  const std::string bytes(1 << 20, 'k');  // many times a pipe's room
  std::string got;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) got.append(buffer, n);
  });
  EXPECT_TRUE(writeAll(ends[1], bytes));
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(got.size(), bytes.size());
  EXPECT_EQ(got, bytes);
}

TEST(WriteAllTest, AWriteThatFailsIsToldWithItsErrno) {
  struct sigaction ignore {
  }, found{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &found);
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);
  errno = 0;
  EXPECT_FALSE(writeAll(ends[1], "lost"));
  EXPECT_EQ(errno, EPIPE);
  ::close(ends[1]);
  sigaction(SIGPIPE, &found, nullptr);
}

}  // namespace
}  // namespace kelvoma::platform
