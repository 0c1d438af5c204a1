// The print echo: while it is switched on, the text the console shows on the
// terminal goes to the printer as well, byte for byte as the console writes
// it. A redirected standard output echoes nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/display.h"
#include "platform/printer.h"

namespace kelvoma {

class PrintEcho {
 public:
  PrintEcho(bool stdoutIsConsole, platform::Display& display, platform::Printer& printer)
      : stdoutIsConsole_(stdoutIsConsole), display_(display), printer_(printer) {}

  void toggle() { on_ = !on_; }
  bool on() const { return on_; }
  /// Sends `bytes` to the printer while the echo is on. A refused write
  /// flushes the display first, so that what was shown up to it stays shown,
  /// then raises the printer's error.
  void write(std::string_view bytes);
  void writeByte(std::uint8_t byte) { write({reinterpret_cast<const char*>(&byte), 1}); }

 private:
  bool stdoutIsConsole_;
  platform::Display& display_;
  platform::Printer& printer_;
  bool on_ = false;
};

}  // namespace kelvoma
