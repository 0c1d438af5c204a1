// Standard output and what the program learns about its standard handles
// and its terminal.
#pragma once

#include <string_view>

namespace kelvoma::platform {

struct TerminalFacts {
  bool stdoutIsConsole = false;
  bool stdinIsConsole = false;
  bool hasDisplay = false;  ///< a terminal to draw on (stdout or /dev/tty)
  int columns = 80;         ///< the display's size, when there is one
  int rows = 25;
  /// The display can place its cursor. One that cannot (TERM=dumb) gets
  /// the console's text as plain lines, through Display::writePlain.
  bool addressesCursor = true;
};

class StandardOutput {
 public:
  virtual ~StandardOutput() = default;
  /// Writes to standard output. A write the system does not complete is not
  /// reported.
  virtual void write(std::string_view bytes) = 0;
};

}  // namespace kelvoma::platform
