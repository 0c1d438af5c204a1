// The signal service: the keyboard watch, which turns the interrupt, suspend
// and quit keys into the break, pause and print echo requests.
#pragma once

#include <atomic>

namespace kelvoma::platform {

/// The requests recorded by the keyboard watch. Signal handlers set them;
/// only the per-statement check clears them. `attention` is raised with
/// every request so that the check costs one load while nothing happens.
struct KeyRequests {
  std::atomic<bool> attention{false};
  std::atomic<bool> breakRequest{false};
  std::atomic<bool> pauseRequest{false};
  std::atomic<bool> echoRequest{false};
  std::atomic<bool> paused{false};  ///< read by the watch, set by the check
};
static_assert(std::atomic<bool>::is_always_lock_free);

class Signals {
 public:
  virtual ~Signals() = default;
  /// Puts the keyboard watch in place: the interrupt, suspend and quit keys
  /// record the break, pause and print echo requests in `requests`.
  virtual void installWatch(KeyRequests& requests) = 0;
  /// Puts back what was in place before installWatch.
  virtual void withdrawWatch() = 0;
};

}  // namespace kelvoma::platform
