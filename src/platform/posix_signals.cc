// The keyboard watch on a terminal: the interrupt key (SIGINT) stands for
// Ctrl+Break, the suspend key (SIGTSTP) for the pause key and the quit key
// (SIGQUIT) for Ctrl+PrtSc. The handlers only record requests.
#include <signal.h>

#include "platform/posix_platform.h"

namespace kelvoma::platform {
namespace {

constexpr int kWatchedSignals[] = {SIGINT, SIGTSTP, SIGQUIT};

KeyRequests* volatile watchRequests = nullptr;
struct sigaction foundActions[3];

extern "C" void onWatchedKey(int signal) {
  KeyRequests* requests = watchRequests;
  if (!requests) return;
  bool paused = requests->paused.load(std::memory_order_relaxed);
  if (signal == SIGQUIT)
    requests->echoRequest.store(true);
  else if (signal == SIGINT && !paused)
    requests->breakRequest.store(true);
  else
    requests->pauseRequest.store(true);  // the pause key, or any of the two while paused
  requests->attention.store(true);
}

}  // namespace

void PosixSignals::installWatch(KeyRequests& requests) {
  watchRequests = &requests;
  struct sigaction watch {};
  watch.sa_handler = onWatchedKey;
  sigemptyset(&watch.sa_mask);
  watch.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) sigaction(kWatchedSignals[i], &watch, &foundActions[i]);
}

void PosixSignals::withdrawWatch() {
  for (int i = 0; i < 3; ++i) sigaction(kWatchedSignals[i], &foundActions[i], nullptr);
  watchRequests = nullptr;
}

}  // namespace kelvoma::platform
