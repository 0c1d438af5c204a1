#include "runtime/screen_grid.h"

#include <algorithm>

namespace kelvoma {

ConsoleLayout layoutForTerminal(int columns, int rows) {
  ConsoleLayout layout;
  if (columns >= 80)
    layout.width = 80;
  else if (columns >= 40)
    layout.width = 40;
  else
    layout.width = std::max(columns, 1);
  if (rows == 25 || rows == 43 || rows == 50)
    layout.height = rows;
  else if (rows > 25)
    layout.height = 25;
  else
    layout.height = std::max(rows, 1) + 1;
  return layout;
}

ScreenGrid::ScreenGrid(int width, int height)
    : width_(width),
      height_(height),
      cells_(static_cast<std::size_t>(width) * height),
      rowStart_(static_cast<std::size_t>(height)) {
  for (std::size_t row = 0; row < rowStart_.size(); ++row)
    rowStart_[row] = row * static_cast<std::size_t>(width);
}

void ScreenGrid::blankRows(int first, int last, std::uint8_t attribute) {
  for (int row = first; row <= last; ++row)
    std::fill_n(cells_.begin() + static_cast<std::ptrdiff_t>(index(row, 1)), width_,
                Cell{' ', attribute});
}

void ScreenGrid::scrollUp(int bottom, std::uint8_t attribute) {
  std::rotate(rowStart_.begin(), rowStart_.begin() + 1, rowStart_.begin() + bottom);
  blankRows(bottom, bottom, attribute);
}

}  // namespace kelvoma
