// The Windows console of one run: the screen buffer drawn on (standard
// output when it is a console, else CONOUT$ when it opens), the input buffer
// keys and the input mode come from (standard input when it is a console,
// else CONIN$), the console window's size, and standard output itself.
#pragma once

#include <windows.h>

#include <string_view>

#include "platform/standard_output.h"

namespace kelvoma::platform {

class WindowsConsole {
 public:
  WindowsConsole();
  ~WindowsConsole();
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;

  const TerminalFacts& facts() const { return facts_; }
  /// The screen buffer; INVALID_HANDLE_VALUE when there is nothing to draw on.
  HANDLE screen() const { return screen_; }
  /// The input buffer; INVALID_HANDLE_VALUE when there is no console to read.
  HANDLE input() const { return input_; }

 private:
  HANDLE screen_ = INVALID_HANDLE_VALUE;
  HANDLE input_ = INVALID_HANDLE_VALUE;
  bool ownScreen_ = false;
  bool ownInput_ = false;
  TerminalFacts facts_;
};

/// Standard output, whatever it is: the bytes go out unchanged.
class WindowsStandardOutput : public StandardOutput {
 public:
  void write(std::string_view bytes) override;
};

}  // namespace kelvoma::platform
