// The ECMA-48 drawing: AnsiDisplay draws the console's grid with control
// sequences (cursor position, SGR colours, a scroll region for the text
// viewport, cursor hide and show) and gathers everything into one write per
// flush, handed to a TerminalWriter. It knows nothing of descriptors: the
// terminal's input and output are terminal_display's. Grid rows and columns
// count from 1 and stand at the top left of the terminal; the terminal's own
// rows and columns count from 1 too, and cells the terminal lacks are not
// drawn.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/display.h"

namespace kelvoma::platform {

/// What puts a terminal back for the shell wherever its cursor stands:
/// colours off, the scroll region reset with the cursor kept where it is,
/// the cursor shown. The display sends it when it hands over without knowing
/// the cursor; the end guard sends it when the program dies.
inline constexpr std::string_view kPutBackInPlace =
    "\x1b[0m\x1b"
    "7\x1b[r\x1b"
    "8\x1b[?25h";

/// The colours a terminal shows, as its description says.
enum class TerminalColours : std::uint8_t {
  none,     ///< no colour SGR at all
  eight,    ///< SGR 30-37 and 40-47; the bright colours as bold
  sixteen,  ///< SGR 30-37, 90-97 and 40-47
};

/// Where the display's bytes go: the terminal.
class TerminalWriter {
 public:
  virtual ~TerminalWriter() = default;
  /// Hands all of `bytes` to the terminal before returning.
  virtual void write(std::string_view bytes) = 0;
};

/// Reads the terminal's answer to a cursor position report request. The
/// display has already written the request (CSI 6 n) through its
/// TerminalWriter when it calls this; the query writes nothing itself, only
/// reads and parses the answer (CSI row ; column R), waiting a bounded time,
/// and returns std::nullopt when no answer comes in time. The position is the
/// terminal's own, from 1, not limited to the grid.
using CursorQuery = std::function<std::optional<CursorPosition>()>;

class AnsiDisplay final : public Display {
 public:
  /// `columns` x `rows` is the terminal's real size; each byte goes out as
  /// its glyph in `glyphs`, the terminal's character set, and each attribute
  /// in the `colours` the terminal has.
  AnsiDisplay(TerminalWriter& writer, int columns, int rows, GlyphTable glyphs,
              CursorQuery queryCursor, TerminalColours colours = TerminalColours::sixteen);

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
  /// Takes the terminal back without asking where the cursor is: the cursor
  /// stays where the other program left it, and kelvoma leaves it there until
  /// it draws again.
  void takeBackWithoutAsking();
  void restore(int row, int column) override;
  void writePlain(std::span<const std::uint8_t> bytes) override;
  /// Clears a terminal that kelvoma then leaves alone (standard output goes
  /// elsewhere): the grid of `width` x `height` blank in `attribute` (the
  /// whole terminal when it is of another size), then the terminal's own
  /// colours and the cursor, shown, at the top left, where a pipe's reader
  /// writes next. Nothing is hidden and no scroll region is set.
  void clearAndLeave(int width, int height, std::uint8_t attribute);

 private:
  /// Takes the grid's size (at least 1 column and 2 rows).
  void takeSize(int width, int height);
  int visibleColumns() const;
  int visibleRows() const;
  int viewportBottom() const;
  CursorPosition onTerminal(int row, int column) const;
  void moveTo(CursorPosition target);
  void useAttribute(std::uint8_t attribute);
  void appendGlyph(std::uint8_t byte);
  void drawCells(int row, int column, std::span<const std::uint8_t> bytes, std::uint8_t attribute);
  void blankRow(int row, std::uint8_t attribute);
  void setScrollRegion();
  void giveBack(int row, int column);
  void send();

  TerminalWriter& writer_;
  int terminalColumns_;
  int terminalRows_;
  GlyphTable glyphs_;
  CursorQuery queryCursor_;
  TerminalColours colours_;
  int width_;   ///< the grid's W, from begin()
  int height_;  ///< the grid's H
  std::string batch_;
  /// Where the terminal's cursor stands; none when unknown, and while the
  /// terminal holds a deferred wrap after writing into its last column.
  std::optional<CursorPosition> terminalCursor_;
  /// The SGR attribute in effect on the terminal; none when unknown.
  std::optional<std::uint8_t> terminalAttribute_;
  CursorPosition wantedCursor_;  ///< where placeCursor() put the hidden cursor
  /// Set by takeBackWithoutAsking until something is drawn: the cursor is
  /// not moved, since where it stands is not known.
  bool cursorUnknown_ = false;
};

}  // namespace kelvoma::platform
