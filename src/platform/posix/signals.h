// The keyboard watch on a terminal: the interrupt key (SIGINT) stands for
// Ctrl+Break, the suspend key (SIGTSTP) for the pause key and the quit key
// (SIGQUIT) for Ctrl+PrtSc. The handlers only record requests, in lock-free
// atomics, and read whether the program is paused.
#pragma once

#include <signal.h>

#include "platform/signals.h"

namespace kelvoma::platform {

class PosixSignals : public Signals {
 public:
  void installWatch(KeyRequests& requests) override;
  void withdrawWatch() override;
};

/// Whether the installed watch has a request that the check has not taken
/// yet; false while no watch is installed.
bool watchRequestPending();
/// The signals whose handlers record the requests: held off around a test
/// of watchRequestPending() and released only inside the wait that follows
/// (waitWithSignalsLetThrough), so that none slips in between.
sigset_t watchedSignals();

}  // namespace kelvoma::platform
