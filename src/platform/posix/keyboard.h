// Keys typed at the terminal on POSIX, read one at a time with echo and line
// editing off; the interrupt, suspend and quit keys stay signals.
#pragma once

#include "platform/keyboard.h"

namespace kelvoma::platform {

class PosixKeyboard : public Keyboard {
 public:
  /// `keysFd` is the terminal's descriptor; -1 when there is none.
  explicit PosixKeyboard(int keysFd) : keysFd_(keysFd) {}

  void discardTypeAhead() override;
  void waitForKey() override;
  bool waitForKeyOrAttention(const std::atomic<bool>& attention) override;

 private:
  int keysFd_;
};

}  // namespace kelvoma::platform
