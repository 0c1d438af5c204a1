// Writing on the grid on its own, without the console's fit rule: a text
// wraps where the row ends, the cursor taken from outside is held inside the
// grid, and the display and the echo get what the grid gets.
#include "runtime/screen_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_platform.h"

namespace kelvoma {
namespace {

using testing::FakePlatform;

struct Bench {
  Bench()
      : system(80, 25),
        echo(true, system.display, system.printer),
        writer({80, 25}, system.display, echo) {
    system.display.begin(80, 25);
  }
  std::string row(int row) const {
    std::string text;
    for (int column = 1; column <= 80; ++column)
      text.push_back(static_cast<char>(writer.grid().at(row, column).character));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  FakePlatform system;
  PrintEcho echo;
  ScreenWriter writer;
};

TEST(ScreenWriterTest, ATextWrapsWhereTheRowEnds) {
  Bench bench;
  bench.echo.toggle();
  bench.writer.moveTo(1, 79);
  bench.writer.write("abc");
  EXPECT_EQ(bench.row(1), std::string(78, ' ') + "ab");
  EXPECT_EQ(bench.row(2), "c");
  EXPECT_EQ(bench.system.display.rowText(2), "c");
  EXPECT_EQ(bench.writer.row(), 2);
  EXPECT_EQ(bench.writer.column(), 2);
  EXPECT_EQ(bench.system.display.cursorRow, 2);
  EXPECT_EQ(bench.system.display.cursorColumn, 2);
  EXPECT_EQ(bench.system.printer.bytes, "abc");  // no line end is echoed for a wrap
}

TEST(ScreenWriterTest, ACursorFromOutsideIsHeldInsideTheGrid) {
  const struct {
    int row, column, heldRow, heldColumn;
  } cases[] = {
      {0, 0, 1, 1}, {25, 80, 25, 80}, {26, 81, 25, 80}, {-3, 200, 1, 80}, {12, 40, 12, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
    Bench bench;
    bench.writer.moveTo(c.row, c.column);
    EXPECT_EQ(bench.writer.row(), c.heldRow);
    EXPECT_EQ(bench.writer.column(), c.heldColumn);
    EXPECT_EQ(bench.system.display.cursorRow, c.heldRow);
    EXPECT_EQ(bench.system.display.cursorColumn, c.heldColumn);
  }
}

}  // namespace
}  // namespace kelvoma
