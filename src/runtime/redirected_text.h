// The console's text when it is not drawn on the grid: on a redirected
// standard output, or as plain lines on a terminal that cannot place its
// cursor. Bytes 13 and 10 go out as 13 10, byte 0 is dropped, the rest as it
// is; nothing wraps. The output column, an 8-bit count, follows what was
// written, so that the console's fit rule holds here as on the screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/display.h"
#include "platform/standard_output.h"
#include "runtime/print_echo.h"

namespace kelvoma {

class RedirectedText {
 public:
  /// With `plainLines` the bytes go to the terminal through `display` (drawn
  /// in its glyphs) and to the echo; otherwise to standard output.
  RedirectedText(platform::StandardOutput& output, platform::Display& display, PrintEcho& echo,
                 bool plainLines)
      : output_(output), display_(display), echo_(echo), plainLines_(plainLines) {}

  void write(std::string_view text);
  /// A line end: the bytes 13 10.
  void newLine();
  /// The column the next byte lands on: the 8-bit count with 0 as 256.
  int column() const { return column_ == 0 ? 256 : column_; }
  /// The 8-bit count itself, 1 to 255 or 0 for 256.
  int outputColumn() const { return column_; }

 private:
  void convert(std::uint8_t byte, std::string& out);
  void send(std::string_view bytes);

  platform::StandardOutput& output_;
  platform::Display& display_;
  PrintEcho& echo_;
  bool plainLines_;
  int column_ = 1;  // 8-bit count: 0 stands for 256
};

}  // namespace kelvoma
