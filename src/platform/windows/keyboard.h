// Keys typed at the Windows console, read from its input buffer one event at
// a time. Ctrl+C and Ctrl+Break are the break and come through the control
// handler, so they never end a wait here.
#pragma once

#include "platform/keyboard.h"
#include "platform/windows/console_keys.h"

namespace kelvoma::platform {

class ConsoleKeyboard : public Keyboard {
 public:
  explicit ConsoleKeyboard(ConsoleInput& input) : input_(input) {}
  void discardTypeAhead() override;
  void waitForKey() override;
  /// Keys typed before the pause are held aside while it lasts and put back
  /// afterwards, in order, for whoever reads the console next; the key that
  /// ends the pause is consumed.
  bool waitForKeyOrAttention(const std::atomic<bool>& attention) override;

 private:
  ConsoleInput& input_;
};

}  // namespace kelvoma::platform
