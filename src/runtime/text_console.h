// The text console: a grid of W x H character cells with attributes, a
// current attribute and a logical cursor that wraps at the right edge and
// scrolls inside the text viewport (rows 1 to H - 1). Row H is the key line,
// which printing never reaches. Rows and columns count from 1; column W + 1
// is a pending wrap. The grid is the model; platform::Display draws it. A
// terminal that cannot place its cursor gets the text in the form of a
// redirected output instead, as plain lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace kelvoma {

struct ConsoleLayout {
  int width = 80;
  int height = 25;
};

/// The grid size for a terminal of `columns` x `rows`: 80 or 40 columns (a
/// narrower terminal gives its own width); 25, 43 or 50 rows, 25 for a taller
/// terminal and rows + 1 for a shorter one, so that the viewport fills it.
ConsoleLayout layoutForTerminal(int columns, int rows);

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 7;
};

class ScreenGrid {
 public:
  ScreenGrid(int width, int height);
  Cell& at(int row, int column) { return cells_[index(row, column)]; }
  const Cell& at(int row, int column) const { return cells_[index(row, column)]; }
  void blankRows(int first, int last, std::uint8_t attribute);
  /// Rows 1..bottom move up one; row `bottom` becomes blanks.
  void scrollUp(int bottom, std::uint8_t attribute);
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  std::size_t index(int row, int column) const {
    return static_cast<std::size_t>(row - 1) * width_ + (column - 1);
  }
  int width_;
  int height_;
  std::vector<Cell> cells_;
};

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

  void switchPrintEcho() { printEcho_ = !printEcho_; }
  bool printEcho() const { return printEcho_; }

  bool stdoutIsConsole() const { return facts_.stdoutIsConsole; }
  bool stdinIsConsole() const { return facts_.stdinIsConsole; }
  bool used() const { return begun_; }
  int width() const { return layout_.width; }
  int height() const { return layout_.height; }
  int row() const { return row_; }
  int column() const { return column_; }
  std::uint8_t attribute() const { return attribute_; }
  int outputColumn() const { return outputColumn_; }
  const ScreenGrid& grid() const { return grid_; }

 private:
  void beginUse();
  void screenByte(std::uint8_t byte);
  void printable(std::uint8_t byte);
  void scrollIfAtBottom();
  void screenNewLine();
  /// Blanks every row, key line included, and homes the cursor.
  void blankGrid();
  void redirectedByte(std::uint8_t byte, std::string& out);
  /// Sends bytes of the redirected form: to standard output, or as plain
  /// text to a terminal that cannot place its cursor (and to the echo).
  void writeStream(std::string_view bytes);
  void echo(std::string_view bytes);
  void echoByte(std::uint8_t byte) { echo({reinterpret_cast<const char*>(&byte), 1}); }
  void printItem(std::string_view text);
  void placeDisplayCursor();

  platform::TerminalFacts facts_;
  platform::Display& display_;
  platform::StandardOutput& output_;
  platform::Printer& printer_;
  ConsoleLayout layout_;
  ScreenGrid grid_;
  /// Standard output is a terminal that cannot place its cursor: the text
  /// goes to it as to a redirected output, but drawn in its glyphs.
  bool plainLines_;
  bool begun_ = false;
  std::uint8_t attribute_ = 7;
  int foreground_ = 7;
  int background_ = 0;
  int border_ = 0;
  int row_ = 1;
  int column_ = 1;
  int outputColumn_ = 1;  // 8-bit count: 0 stands for 256
  bool printEcho_ = false;
};

}  // namespace kelvoma
