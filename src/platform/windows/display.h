// The display on a Windows console: the console's grid is drawn into the
// screen buffer cell by cell (WriteConsoleOutputW), each byte as its code
// page 437 character in Unicode and each PC attribute byte as the console's
// own attribute, which has the same layout (bit 7, the PC's blink, is the
// console's bright background). The grid stands at the top left of the
// console window as it was at the start; grid rows and columns count from
// 1, and cells the window lacks are not drawn. The text viewport scrolls
// inside the screen buffer (ScrollConsoleScreenBufferW) with the key line
// kept still.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/display.h"

namespace kelvoma::platform {

class ConsoleDisplay final : public Display {
 public:
  /// `screen` is a console screen buffer.
  explicit ConsoleDisplay(HANDLE screen);

  void begin(int width, int height) override;
  void putText(int row, int column, std::span<const std::uint8_t> bytes,
               std::uint8_t attribute) override;
  void blankRows(int first, int last, std::uint8_t attribute) override;
  void scrollViewport(std::uint8_t attribute) override;
  void placeCursor(int row, int column) override;
  void bell() override;
  void flush() override;
  void handOver(int row, int column) override;
  std::optional<CursorPosition> takeBack() override;
  void restore(int row, int column) override;
  void writePlain(std::span<const std::uint8_t> bytes) override;

 private:
  int visibleColumns() const;
  int visibleRows() const;
  int viewportBottom() const;
  COORD onScreen(int row, int column) const;
  /// Writes the cells gathered for one row and forgets them.
  void writePending();
  void writeCells(int row, int column, const std::vector<CHAR_INFO>& cells);
  void showCursorAt(int row, int column, bool visible);
  void giveBack(int row, int column);

  HANDLE screen_;
  SMALL_RECT window_{};  ///< the console window in the buffer; the grid's origin
  WORD foundAttributes_ = 7;
  CONSOLE_CURSOR_INFO foundCursor_{25, TRUE};
  int width_ = 80;
  int height_ = 25;
  /// Cells drawn since the last write, all on one row from pendingColumn_.
  std::vector<CHAR_INFO> pending_;
  int pendingRow_ = 0;
  int pendingColumn_ = 0;
  CursorPosition wantedCursor_;
  /// The attribute the last cells were drawn in: text the program writes
  /// past the display (the error report) takes it, as on a terminal.
  WORD lastAttribute_ = 7;
};

/// Draws nothing: there is no console.
std::unique_ptr<Display> makeNoDisplay();

}  // namespace kelvoma::platform
