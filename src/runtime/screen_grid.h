// The grid of the text console: W x H character cells, each a byte and its
// attribute, and the size the grid takes on a terminal. Rows and columns count
// from 1. The grid is the model of the screen; it knows no cursor and no
// display (screen_writer writes on it and draws the same).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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
  /// The W cells of a row, left to right.
  std::span<const Cell> rowCells(int row) const {
    return {cells_.data() + index(row, 1), static_cast<std::size_t>(width_)};
  }
  void blankRows(int first, int last, std::uint8_t attribute);
  /// Rows 1..bottom move up one; row `bottom` becomes blanks. The rows keep
  /// their cells and change places, so that a scroll costs the height, not
  /// the grid.
  void scrollUp(int bottom, std::uint8_t attribute);
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  std::size_t index(int row, int column) const {
    return rowStart_[static_cast<std::size_t>(row - 1)] + static_cast<std::size_t>(column - 1);
  }
  int width_;
  int height_;
  std::vector<Cell> cells_;
  /// Where in cells_ each row's W cells begin, from the top.
  std::vector<std::size_t> rowStart_;
};

}  // namespace kelvoma
