// A wait for descriptors during which, and only during which, the keyboard
// watch's signals are let through: the caller holds them off, tests whether
// a request is pending, then waits, and a key that comes in between still
// ends the wait. The system's own atomic wait where it has one (ppoll);
// elsewhere the watch's handler wakes the wait through a pipe of its own.
#pragma once

#include <poll.h>
#include <signal.h>
#include <time.h>

namespace kelvoma::platform {

/// Makes ready what wakes a wait when a watched signal comes; called as the
/// watch is installed. Without it (no descriptor left for it) a wait still
/// ends within a short tick of a signal.
void prepareSignalWait();
/// Puts away what prepareSignalWait made; called as the watch is withdrawn.
void endSignalWait();
/// Called by the watched signals' handler: wakes a wait under way, or the
/// next one. Safe in a signal handler; errno stays as it was.
void wakeSignalWait();

/// As poll() on `fds`, with the signal mask `during` for the wait's length
/// only, and `timeout` (none: no bound): the number of descriptors ready,
/// 0 when the time ran out, -1 with errno (EINTR: a signal came).
int waitWithSignalsLetThrough(pollfd* fds, nfds_t count, const timespec* timeout,
                              const sigset_t& during);

}  // namespace kelvoma::platform
