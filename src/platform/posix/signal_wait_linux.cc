#include "platform/posix/signal_wait.h"

namespace kelvoma::platform {

// ppoll sets the mask and waits in one step: a signal let through is taken
// inside the wait and ends it, so nothing needs to wake it.
void prepareSignalWait() {}
void endSignalWait() {}
void wakeSignalWait() {}

int waitWithSignalsLetThrough(pollfd* fds, nfds_t count, const timespec* timeout,
                              const sigset_t& during) {
  return ::ppoll(fds, count, timeout, &during);
}

}  // namespace kelvoma::platform
