// The keyboard watch on a terminal: the interrupt key (SIGINT) stands for
// Ctrl+Break, the suspend key (SIGTSTP) for the pause key and the quit key
// (SIGQUIT) for Ctrl+PrtSc. The handlers only record requests, in lock-free
// atomics, and read whether the program is paused.
#pragma once

#include "platform/signals.h"

namespace kelvoma::platform {

class PosixSignals : public Signals {
 public:
  void installWatch(KeyRequests& requests) override;
  void withdrawWatch() override;
};

}  // namespace kelvoma::platform
