#include "platform/posix/signals.h"

#include <signal.h>

#include <atomic>

#include "platform/posix/signal_wait.h"

namespace kelvoma::platform {
namespace {

constexpr int kWatchedSignals[] = {SIGINT, SIGTSTP, SIGQUIT};
constexpr int kWatched = sizeof kWatchedSignals / sizeof kWatchedSignals[0];

std::atomic<KeyRequests*> watchRequests{nullptr};
static_assert(std::atomic<KeyRequests*>::is_always_lock_free);
struct sigaction foundActions[kWatched];

extern "C" void onWatchedKey(int signal) {
  KeyRequests* requests = watchRequests.load();
  if (!requests) return;
  const bool paused = requests->paused.load(std::memory_order_relaxed);
  if (signal == SIGQUIT)
    requests->echoRequest.store(true);
  else if (signal == SIGINT && !paused)
    requests->breakRequest.store(true);
  else
    requests->pauseRequest.store(true);  // the suspend key, or the interrupt key while paused
  requests->attention.store(true);
  wakeSignalWait();
}

}  // namespace

void PosixSignals::installWatch(KeyRequests& requests) {
  prepareSignalWait();
  watchRequests.store(&requests);
  struct sigaction watch {};
  watch.sa_handler = onWatchedKey;
  sigemptyset(&watch.sa_mask);
  for (int signal : kWatchedSignals) sigaddset(&watch.sa_mask, signal);
  // Reads and waits that a key interrupts go on; the check acts later.
  watch.sa_flags = SA_RESTART;
  for (int i = 0; i < kWatched; ++i) {
    sigaction(kWatchedSignals[i], nullptr, &foundActions[i]);
    // A key the caller ignores (a job started in the background by a script)
    // stays ignored: it is not the program's to take.
    if (foundActions[i].sa_handler == SIG_IGN) continue;
    sigaction(kWatchedSignals[i], &watch, nullptr);
  }
}

bool watchRequestPending() {
  const KeyRequests* requests = watchRequests.load();
  return requests && requests->attention.load();
}

sigset_t watchedSignals() {
  sigset_t watched;
  sigemptyset(&watched);
  for (int signal : kWatchedSignals) sigaddset(&watched, signal);
  return watched;
}

void PosixSignals::withdrawWatch() {
  for (int i = 0; i < kWatched; ++i) sigaction(kWatchedSignals[i], &foundActions[i], nullptr);
  watchRequests.store(nullptr);
  endSignalWait();
}

}  // namespace kelvoma::platform
