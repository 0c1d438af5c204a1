// The console's input mode, the stand-in for the system's break-checking
// setting on Windows: noted at the start, with echo and line input off while
// kelvoma runs (Ctrl+C stays the break, through the control handler), put
// back at every end and for the command interpreter.
#pragma once

#include <windows.h>

#include "platform/terminal_settings.h"

namespace kelvoma::platform {

class ConsoleInputMode : public TerminalSettings {
 public:
  /// `input` is the console's input buffer; INVALID_HANDLE_VALUE for none.
  explicit ConsoleInputMode(HANDLE input) : input_(input) {}
  void note() override;
  void applyRunning() override;
  void putBack() override;

 private:
  HANDLE input_;
  DWORD noted_ = 0;
  bool haveNoted_ = false;
};

}  // namespace kelvoma::platform
