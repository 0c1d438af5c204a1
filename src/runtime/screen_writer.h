// Writing on the console's grid: the current attribute and the logical
// cursor, which wraps at the right edge and scrolls inside the text viewport
// (rows 1 to H - 1); row H is the key line, which writing never reaches.
// Column W + 1 is a pending wrap. Every cell written on the grid is drawn the
// same on the display, and every byte goes to the print echo.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/display.h"
#include "runtime/print_echo.h"
#include "runtime/screen_grid.h"

namespace kelvoma {

class ScreenWriter {
 public:
  ScreenWriter(ConsoleLayout layout, platform::Display& display, PrintEcho& echo)
      : layout_(layout), grid_(layout.width, layout.height), display_(display), echo_(echo) {}

  /// Writes `text` at the cursor, control bytes acted on, and places the
  /// display's cursor after it.
  void write(std::string_view text);
  /// A new row, scrolling at the bottom of the viewport, and 13 10 echoed.
  void newLine();
  /// Blanks the whole grid, key line included, and homes the cursor.
  void blankAll();
  /// Keeps the cursor in step with a line end written past the console.
  void stepRow();
  /// Takes `row`, `column` as the cursor, held inside the grid.
  void moveTo(int row, int column);
  /// Puts the display's cursor where the logical one stands.
  void placeDisplayCursor() { display_.placeCursor(row_, shownColumn()); }
  /// The column the cursor shows on: a pending wrap stands on column W.
  int shownColumn() const { return std::min(column_, layout_.width); }

  void setAttribute(std::uint8_t attribute) { attribute_ = attribute; }
  std::uint8_t attribute() const { return attribute_; }
  int row() const { return row_; }
  int column() const { return column_; }
  const ScreenGrid& grid() const { return grid_; }

 private:
  void byte(std::uint8_t byte);
  void printable(std::uint8_t byte);
  /// The cursor to the start of the next row, the viewport scrolled at its
  /// bottom row.
  void nextRow();

  ConsoleLayout layout_;
  ScreenGrid grid_;
  platform::Display& display_;
  PrintEcho& echo_;
  std::uint8_t attribute_ = 7;
  int row_ = 1;
  int column_ = 1;
};

}  // namespace kelvoma
