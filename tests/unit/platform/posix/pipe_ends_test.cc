// Pipes made with their flags: each end close-on-exec and non-blocking as
// asked.
#include "platform/posix/pipe_ends.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace kelvoma::platform {
namespace {

// Takes openPipe through the four combinations of its two flags, so a flag that is dropped, or set
// unasked, shows on the end concerned.
TEST(PipeEndsTest, BothEndsGetTheFlagsAskedFor) {
  const struct {
    int flags;
    bool closeOnExec;
    bool nonBlocking;
  } cases[] = {
      {0, false, false},
      {O_CLOEXEC, true, false},
      {O_NONBLOCK, false, true},
      {O_CLOEXEC | O_NONBLOCK, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    int ends[2] = {-1, -1};
    ASSERT_EQ(openPipe(ends, c.flags), 0);
    for (int end : ends) {
      // Close-on-exec belongs to the descriptor and non-blocking to the open file, hence the two
      // different queries.
      EXPECT_EQ((::fcntl(end, F_GETFD) & FD_CLOEXEC) != 0, c.closeOnExec);
      EXPECT_EQ((::fcntl(end, F_GETFL) & O_NONBLOCK) != 0, c.nonBlocking);
    }
    char byte = 'x';
    // Written before it is read, as a read of the empty pipe would block or fail.
    EXPECT_EQ(::write(ends[1], &byte, 1), 1);
    EXPECT_EQ(::read(ends[0], &byte, 1), 1);
    ::close(ends[0]);
    ::close(ends[1]);
  }
}

}  // namespace
}  // namespace kelvoma::platform
