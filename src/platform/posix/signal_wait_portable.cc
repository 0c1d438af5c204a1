#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <vector>

#include "platform/posix/pipe_ends.h"
#include "platform/posix/signal_wait.h"

namespace kelvoma::platform {
namespace {

// The wake pipe: the watch's handler writes a byte to it, and each wait
// polls its read end beside the caller's descriptors. The mask is let go
// just before poll(); a signal taken in that gap has written its byte, and
// the poll that follows returns at once.
std::atomic<int> wakeRead{-1};
std::atomic<int> wakeWrite{-1};
static_assert(std::atomic<int>::is_always_lock_free);

/// How long a wait goes on without the wake pipe before it looks again.
constexpr int kTickWithoutPipeMs = 20;

void drainWakePipe(int fd) {
  char bytes[64];
  while (::read(fd, bytes, sizeof bytes) > 0) {
  }
}

/// A poll() timeout for `timeout`, rounded up to whole milliseconds.
int millisecondsOf(const timespec* timeout, bool woken) {
  if (timeout == nullptr) return woken ? -1 : kTickWithoutPipeMs;
  const long long ms =
      static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_nsec + 999'999) / 1'000'000;
  const int bounded = ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
  return woken || bounded < kTickWithoutPipeMs ? bounded : kTickWithoutPipeMs;
}

}  // namespace

void prepareSignalWait() {
  if (wakeRead.load() >= 0) return;
  int ends[2];
  if (openPipe(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  wakeWrite.store(ends[1]);
  wakeRead.store(ends[0]);
}

void endSignalWait() {
  const int read = wakeRead.exchange(-1);
  const int write = wakeWrite.exchange(-1);
  if (read >= 0) ::close(read);
  if (write >= 0) ::close(write);
}

void wakeSignalWait() {
  const int fd = wakeWrite.load();
  if (fd < 0) return;
  const int saved = errno;
  const char byte = 0;
  // A full pipe already wakes the next wait.
  const ssize_t ignored = ::write(fd, &byte, 1);
  (void)ignored;
  errno = saved;
}

int waitWithSignalsLetThrough(pollfd* fds, nfds_t count, const timespec* timeout,
                              const sigset_t& during) {
  const int wake = wakeRead.load();
  std::vector<pollfd> polled(fds, fds + count);
  polled.push_back({wake, POLLIN, 0});
  const int ms = millisecondsOf(timeout, wake >= 0);
  sigset_t before;
  sigprocmask(SIG_SETMASK, &during, &before);
  int ready = ::poll(polled.data(), static_cast<nfds_t>(polled.size()), ms);
  const int saved = errno;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  for (nfds_t i = 0; i < count; ++i) fds[i].revents = polled[i].revents;
  const bool woken = ready > 0 && (polled.back().revents & POLLIN) != 0;
  if (woken) --ready;
  // A signal that broke the poll off has written its byte too.
  if (woken || (ready < 0 && saved == EINTR && wake >= 0)) drainWakePipe(wake);
  if (woken && ready == 0) {
    errno = EINTR;  // as the atomic wait says of a signal taken in it
    return -1;
  }
  errno = saved;
  return ready;
}

}  // namespace kelvoma::platform
