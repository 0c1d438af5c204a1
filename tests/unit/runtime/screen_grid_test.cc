// The console's grid: its size from the terminal's, and the cells a scroll
// and a blanking leave.
#include "runtime/screen_grid.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvoma {
namespace {

TEST(ScreenGridTest, SizeFromTheTerminal) {
  const struct {
    int columns, rows, width, height;
  } cases[] = {
      {80, 25, 80, 25},  {132, 25, 80, 25}, {79, 25, 40, 25}, {40, 25, 40, 25},
      {39, 25, 39, 25},  {1, 25, 1, 25},    {80, 43, 80, 43}, {80, 50, 80, 50},
      {100, 50, 80, 50}, {80, 26, 80, 25},  {80, 44, 80, 25}, {80, 51, 80, 25},
      {80, 24, 80, 25},  {80, 10, 80, 11},  {80, 1, 80, 2},   {0, 0, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    const ConsoleLayout layout = layoutForTerminal(c.columns, c.rows);
    EXPECT_EQ(layout.width, c.width);
    EXPECT_EQ(layout.height, c.height);
  }
}

/// The characters of a row, each cell's byte.
std::string rowOf(const ScreenGrid& grid, int row) {
  std::string text;
  for (int column = 1; column <= grid.width(); ++column)
    text.push_back(static_cast<char>(grid.at(row, column).character));
  return text;
}

TEST(ScreenGridTest, ScrollUpMovesTheRowsAboveTheBottomAndLeavesTheRowsBelow) {
  ScreenGrid grid(3, 4);
  const char* rows[] = {"abc", "def", "ghi", "jkl"};
  for (int row = 1; row <= 4; ++row)
    for (int column = 1; column <= 3; ++column)
      grid.at(row, column) = {static_cast<std::uint8_t>(rows[row - 1][column - 1]), 7};
  grid.scrollUp(3, 0x42);
  EXPECT_EQ(rowOf(grid, 1), "def");
  EXPECT_EQ(rowOf(grid, 2), "ghi");
  EXPECT_EQ(rowOf(grid, 3), "   ");
  EXPECT_EQ(rowOf(grid, 4), "jkl");  // the key line is not part of the viewport
  EXPECT_EQ(grid.at(3, 3).attribute, 0x42);
  EXPECT_EQ(grid.at(2, 1).attribute, 7);

  grid.blankRows(1, 2, 0x15);
  EXPECT_EQ(rowOf(grid, 1), "   ");
  EXPECT_EQ(rowOf(grid, 2), "   ");
  EXPECT_EQ(grid.at(2, 3).attribute, 0x15);
  EXPECT_EQ(rowOf(grid, 4), "jkl");
}

TEST(ScreenGridTest, RowsWrittenBetweenManyScrollsStayInOrder) {
  // More scrolls than rows, a row written at the bottom after each: the
  // viewport shows the last ones written, top to bottom, and the key line
  // and every row's cells stay whole.
  ScreenGrid grid(2, 4);
  for (int column = 1; column <= 2; ++column) grid.at(4, column) = {'k', 7};
  for (char letter = 'a'; letter <= 'h'; ++letter) {
    grid.scrollUp(3, 7);
    grid.at(3, 1) = {static_cast<std::uint8_t>(letter), 7};
    grid.at(3, 2) = {static_cast<std::uint8_t>(letter - 'a' + 'A'), 7};
  }
  EXPECT_EQ(rowOf(grid, 1), "fF");
  EXPECT_EQ(rowOf(grid, 2), "gG");
  EXPECT_EQ(rowOf(grid, 3), "hH");
  EXPECT_EQ(rowOf(grid, 4), "kk");
  grid.blankRows(2, 4, 0x15);
  EXPECT_EQ(rowOf(grid, 1), "fF");
  EXPECT_EQ(rowOf(grid, 4), "  ");
}

}  // namespace
}  // namespace kelvoma
