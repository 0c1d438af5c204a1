// The display service: a character-cell display on which the console lays
// out its W x H grid at the top left. Rows and columns count from 1; row H
// is the key line, rows 1 to H - 1 the text viewport. Each byte is a code
// page 437 character; attributes are PC text attributes (foreground in bits
// 0-3, background in bits 4-6, blink in bit 7).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kelvoma::platform {

struct CursorPosition {
  int row = 1;  ///< from 1
  int column = 1;
};

/// Drawing may be batched; flush() sends what is pending.
class Display {
 public:
  virtual ~Display() = default;
  /// The first screen operation: prepares the display for a grid of
  /// `width` x `height` cells whose text viewport is rows 1 to height - 1.
  virtual void begin(int width, int height) = 0;
  /// Shows `bytes` as characters from (row, column) onwards on one row.
  virtual void putText(int row, int column, std::span<const std::uint8_t> bytes,
                       std::uint8_t attribute) = 0;
  /// Blanks rows first..last of the grid in `attribute`.
  virtual void blankRows(int first, int last, std::uint8_t attribute) = 0;
  /// Scrolls the text viewport up one row; its bottom row becomes blanks in
  /// `attribute`. The key line does not move.
  virtual void scrollViewport(std::uint8_t attribute) = 0;
  /// Where the (hidden) display cursor stands between operations.
  virtual void placeCursor(int row, int column) = 0;
  virtual void bell() = 0;
  virtual void flush() = 0;
  /// Gives the display to another program: own colours and scroll region
  /// withdrawn, cursor shown at (row, column).
  virtual void handOver(int row, int column) = 0;
  /// Takes the display back after another program used it and tells where
  /// that program left the cursor, when the display says so in time.
  virtual std::optional<CursorPosition> takeBack() = 0;
  /// Puts the display back for the shell: colours and scroll region reset,
  /// cursor shown at (row, column).
  virtual void restore(int row, int column) = 0;
  /// Writes `bytes` as plain text where the display's cursor stands, for a
  /// display that cannot place its cursor: the line end (13 10), the tab and
  /// the bell as themselves, every other byte as its character.
  virtual void writePlain(std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace kelvoma::platform
