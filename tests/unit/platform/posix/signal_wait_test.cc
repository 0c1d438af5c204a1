// The wait that lets the keyboard watch's signals through only while it
// waits: a key that came while they were held off, after the caller's last
// look at the requests, still ends the wait; descriptors that are ready and
// a time that runs out are told as poll() tells them.
#include "platform/posix/signal_wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/signals.h"

namespace kelvoma::platform {
namespace {

TEST(SignalWaitTest, AKeyHeldOffBeforeTheWaitEndsIt) {
  KeyRequests requests;
  PosixSignals signals;
  signals.installWatch(requests);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // Bounds no case should meet: a wait that misses what it waits for fails
  // the case rather than hold the suite.
  const timespec bound{30, 0};
  const timespec brief{0, 1'000'000};
  const struct {
    const char* name;
    bool keyHeldOff;  ///< the interrupt key comes before the wait
    bool dataWaiting;
    const timespec* timeout;
    int ready;
    int error;
  } cases[] = {
      {"a key held off", true, false, &bound, -1, EINTR},
      {"data", false, true, &bound, 1, 0},
      {"nothing, a brief bound", false, false, &brief, 0, 0},
  };
  const sigset_t watched = watchedSignals();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    requests.breakRequest.store(false);
    sigset_t previous;
    ASSERT_EQ(sigprocmask(SIG_BLOCK, &watched, &previous), 0);
    if (c.keyHeldOff) ::raise(SIGINT);
    if (c.dataWaiting) {
      ASSERT_EQ(::write(ends[1], "x", 1), 1);
    }
    pollfd readable{ends[0], POLLIN, 0};
    errno = 0;
    const int ready = waitWithSignalsLetThrough(&readable, 1, c.timeout, previous);
    const int error = errno;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    EXPECT_EQ(ready, c.ready);
    if (c.ready < 0) {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ((readable.revents & POLLIN) != 0, c.dataWaiting);
    EXPECT_EQ(requests.breakRequest.load(), c.keyHeldOff);
    char byte;
    if (c.dataWaiting) {
      EXPECT_EQ(::read(ends[0], &byte, 1), 1);
    }
  }
  signals.withdrawWatch();
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace kelvoma::platform
