// The text console the program prints on: the statements' view of the
// screen. It sizes the grid from the terminal, keeps the colour settings,
// applies the fit rule (an item that does not fit the rest of the line starts
// a fresh one), and sends the text either to the grid (screen_writer, drawn
// by platform::Display) or, for a redirected output or a terminal that cannot
// place its cursor, in the redirected form (redirected_text); both feed the
// print echo (print_echo).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/platform.h"
#include "runtime/print_echo.h"
#include "runtime/redirected_text.h"
#include "runtime/screen_grid.h"
#include "runtime/screen_writer.h"

namespace kelvoma {

class TextConsole {
 public:
  TextConsole(const platform::TerminalFacts& facts, platform::Display& display,
              platform::StandardOutput& output, platform::Printer& printer);

  /// Blanks the whole grid, key line included, in the current attribute and
  /// homes the cursor.
  void clearScreen();
  void setColour(std::optional<int> foreground, std::optional<int> background,
                 std::optional<int> border);
  void printText(std::string_view text);
  void printTextLine(std::string_view text);
  /// A line end: on the screen a new row (scrolling at the bottom of the
  /// viewport), on a redirected output the bytes 13 10.
  void newLine();
  /// Keeps the logical cursor in step with a line end written past the console.
  void stepRow();
  /// Hands the display to another program, cursor shown at the logical cursor.
  void showCursor();
  /// Takes the display back; the cursor the other program left becomes the
  /// logical cursor.
  void adoptCursor();
  void restoreConsole();

  void switchPrintEcho() { echo_.toggle(); }
  bool printEcho() const { return echo_.on(); }

  bool stdoutIsConsole() const { return facts_.stdoutIsConsole; }
  bool stdinIsConsole() const { return facts_.stdinIsConsole; }
  bool used() const { return begun_; }
  int width() const { return layout_.width; }
  int height() const { return layout_.height; }
  int row() const { return writer_.row(); }
  int column() const { return writer_.column(); }
  std::uint8_t attribute() const { return writer_.attribute(); }
  int outputColumn() const { return redirected_.outputColumn(); }
  const ScreenGrid& grid() const { return writer_.grid(); }

 private:
  void beginUse();
  void printItem(std::string_view text);
  /// The text goes to the grid: standard output is a terminal that can place
  /// its cursor.
  bool onGrid() const { return facts_.stdoutIsConsole && !plainLines_; }

  platform::TerminalFacts facts_;
  platform::Display& display_;
  ConsoleLayout layout_;
  /// Standard output is a terminal that cannot place its cursor: the text
  /// goes to it as to a redirected output, but drawn in its glyphs.
  bool plainLines_;
  PrintEcho echo_;
  ScreenWriter writer_;
  RedirectedText redirected_;
  bool begun_ = false;
  int foreground_ = 7;
  int background_ = 0;
  int border_ = 0;
};

}  // namespace kelvoma
