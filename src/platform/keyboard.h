// The keyboard service: keys typed at the terminal, read one at a time.
#pragma once

#include <atomic>

namespace kelvoma::platform {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  /// Discards everything typed and not yet read.
  virtual void discardTypeAhead() = 0;
  /// Reads one key without echo; signal keys do not end the wait.
  virtual void waitForKey() = 0;
  /// Waits until a key arrives (it is read and consumed: true) or `attention`
  /// is raised by a signal (false).
  virtual bool waitForKeyOrAttention(const std::atomic<bool>& attention) = 0;
};

}  // namespace kelvoma::platform
