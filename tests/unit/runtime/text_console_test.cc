// The text console on the in-memory platform, as the statements use it:
// printing with the fit rule, wrapping and scrolling, the control bytes,
// colours, the cursor hand-over, redirected standard output and the print
// echo, through the grid, its writer and the redirected form together. Every
// screen case also checks that the display was given the same picture as the
// grid holds.
#include "runtime/text_console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "support/fake_platform.h"

namespace kelvoma {
namespace {

using testing::FakePlatform;

/// The error number `action` raises, or 0 when it returns.
ErrorNumber raisedBy(const std::function<void()>& action) {
  try {
    action();
  } catch (const EndOfRun& end) {
    // An end that is not an error comes back as 255, so a break is neither taken for a plain
    // return (0) nor for one of the error numbers these tests expect.
    return end.kind == EndOfRun::Kind::error ? end.error : 255;
  }
  return 0;
}

std::string repeat(char byte, std::size_t count) { return std::string(count, byte); }

/// A console on fakes of a terminal of `columns` x `rows`.
struct Bench {
  // The defaults give the ordinary screen case. With stdoutIsConsole false the text goes to
  // standard output as bytes; with addressesCursor false and a console it goes to the display as
  // plain lines.
  explicit Bench(int columns = 80, int rows = 25, bool stdoutIsConsole = true,
                 bool addressesCursor = true)
      : system(columns, rows),
        console(facts(stdoutIsConsole, addressesCursor), system.display, system.output,
                system.printer) {}

  // Called from the constructor's initializer list to set the two facts before the console is
  // built from them. It writes into `system`, which must therefore be constructed already.
  platform::TerminalFacts facts(bool stdoutIsConsole, bool addressesCursor) {
    system.facts.stdoutIsConsole = stdoutIsConsole;
    system.facts.addressesCursor = addressesCursor;
    return system.facts;
  }

  /// The characters of a grid row, trailing blanks removed.
  std::string row(int row) const {
    std::string text;
    for (int column = 1; column <= console.width(); ++column)
      text.push_back(static_cast<char>(console.grid().at(row, column).character));
    // On a row of blanks find_last_not_of gives npos, and npos + 1 is 0, so the whole text is
    // erased and the row reads as "".
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  std::uint8_t attribute(int row, int column) const {
    return console.grid().at(row, column).attribute;
  }
  /// Puts the logical cursor at (row, column) the way the interpreter's
  /// return does.
  void moveTo(int row, int column) {
    // The fake display reports cursorLeft as the place where the interpreter stopped, and
    // adoptCursor() takes it over. Nothing is printed, so the cells stay as they were.
    system.display.cursorLeft = platform::CursorPosition{row, column};
    console.adoptCursor();
  }
  /// Every grid cell the terminal has is shown with the same byte and attribute.
  void expectDisplayMatchesGrid() {
    // The grid can have one row more than the terminal: 24 terminal rows give a grid of 25, whose
    // key line has no row on the display to compare with.
    for (int row = 1; row <= std::min(console.height(), system.display.rows); ++row)
      for (int column = 1; column <= console.width(); ++column) {
        const Cell& cell = console.grid().at(row, column);
        const auto& shown = system.display.at(row, column);
        // ASSERT stops at the first differing cell, which keeps one wrong picture from reporting
        // up to 2000 failures. It leaves just this helper; the calling test goes on.
        ASSERT_EQ(shown.character, cell.character) << "row " << row << " column " << column;
        ASSERT_EQ(shown.attribute, cell.attribute) << "row " << row << " column " << column;
      }
  }

  // `system` must stay declared before `console`: members are constructed in this order, and the
  // console's construction uses the fake's facts, display, output and printer.
  FakePlatform system;
  TextConsole console;
};

// ------------------------------------------------------------- layout

// The size of the grid from the terminal's is screen_grid_test's.
TEST(ConsoleLayoutTest, WithoutATerminalTheGridIs80x25) {
  // A 40 by 10 terminal would give a grid of 40 by 11, so finding 80 by 25 shows that the
  // terminal's size is not used when there is no display.
  FakePlatform system(40, 10);
  system.facts.hasDisplay = false;
  system.facts.stdoutIsConsole = false;
  TextConsole console(system.facts, system.display, system.output, system.printer);
  EXPECT_EQ(console.width(), 80);
  EXPECT_EQ(console.height(), 25);
}

// ------------------------------------------------------------- printing

struct PrintCase {
  const char* name;
  std::function<void(Bench&)> act;                // after a clear
  // A column one past the grid's width means a pending wrap: the last cell is written, but the
  // cursor has not yet gone to the next row. On 80 columns that is 81.
  int row, column;                                // the logical cursor afterwards
  // Rows left out here are not compared with any text, but they still have to agree between grid
  // and display.
  std::vector<std::pair<int, std::string>> rows;  // grid rows, trailing blanks removed
  // This is the terminal's size, from which the grid's is derived: 60 columns give a grid of 40,
  // and 100 give one of 80.
  int width = 80, height = 25;                    // of the terminal
};

// Must stand above the tables: their expected rows copy it while they are initialised, and within
// one file that happens in order of definition.
const std::string k80 = repeat('a', 80);

// Two rules meet in these cases. The fit rule looks at a whole item first: if it is longer than
// the rest of the row and the cursor is not at column 1, a line end comes before it. After that
// the bytes are placed one by one, wrapping when a byte needs a cell past the last column.
const PrintCase kPrintCases[] = {
    {"80 bytes fill the row and leave a pending wrap",
     [](Bench& b) { b.console.printText(k80); },
     1,
     81,
     {{1, k80}, {2, ""}}},
    {"a line end at the pending wrap leaves no blank row",
     [](Bench& b) {
       // The 80 bytes leave column 81, and the line end uses up that pending wrap. The cursor
       // lands on row 2, not row 3, so "b" directly follows the full row.
       b.console.printTextLine(k80);
       b.console.printText("b");
     },
     2,
     2,
     {{1, k80}, {2, "b"}}},
    {"a printable byte at the pending wrap goes to the next row",
     [](Bench& b) { b.console.printText(k80 + "b"); },
     2,
     2,
     {{1, k80}, {2, "b"}}},
    {"a text at a pending wrap starts on a fresh row",
     [](Bench& b) {
       b.console.printText(k80);
       b.console.printText("b");
     },
     2,
     2,
     {{1, k80}, {2, "b"}}},
    {"an empty text at the pending wrap prints nothing",
     [](Bench& b) {
       // An empty item needs no columns, so it fits even the zero columns left at 81, and the wrap
       // stays pending.
       b.console.printText(k80);
       b.console.printText("");
     },
     1,
     81,
     {{1, k80}, {2, ""}}},
    {"an empty line is one line end",
     [](Bench& b) {
       // The first line end closes the row with "ab", the second leaves row 2 blank, and the
       // cursor stands on row 3.
       b.console.printText("ab");
       b.console.printTextLine("");
       b.console.printTextLine("");
     },
     3,
     1,
     {{1, "ab"}, {2, ""}}},
    {"30 bytes at column 60 start on the next row",
     [](Bench& b) {
       // 59 bytes put the cursor at column 60, which leaves 21 columns. The 30 bytes do not fit,
       // so they move down as a whole instead of being split.
       b.console.printText(repeat('x', 59));
       b.console.printText(repeat('y', 30));
     },
     2,
     31,
     {{1, repeat('x', 59)}, {2, repeat('y', 30)}}},
    {"21 bytes at column 60 fit and leave a pending wrap",
     [](Bench& b) {
       // The limit of the same rule: columns 60 to 80 are exactly 21 cells, so the item stays on
       // the row and fills it.
       b.console.printText(repeat('x', 59));
       b.console.printText(repeat('y', 21));
     },
     1,
     81,
     {{1, repeat('x', 59) + repeat('y', 21)}, {2, ""}}},
    {"a long text at column 1 wraps without a line end first",
     [](Bench& b) { b.console.printText(repeat('y', 81)); },
     2,
     2,
     {{1, repeat('y', 80)}, {2, "y"}}},
    {"a long text at column 2 starts on a fresh row",
     [](Bench& b) {
       // 81 bytes fit no row, yet the rule still applies at column 2: the item starts on row 2,
       // fills it and wraps its last byte to row 3.
       b.console.printText("x");
       b.console.printText(repeat('y', 81));
     },
     3,
     2,
     {{1, "x"}, {2, repeat('y', 80)}, {3, "y"}}},
    {"tab stops every 8 columns",
     [](Bench& b) { b.console.printText("a\tb\t\tc"); },
     1,
     26,
     {{1, "a       b               c"}}},
    {"a tab at column 80 prints one blank",
     [](Bench& b) { b.console.printText(repeat('x', 79) + "\t"); },
     1,
     81,
     {{1, repeat('x', 79)}, {2, ""}}},
    {"a tab at column 75 prints six blanks",
     [](Bench& b) { b.console.printText(repeat('x', 74) + "\tb"); },
     2,
     2,
     {{1, repeat('x', 74)}, {2, "b"}}},
    {"a tab at the pending wrap wraps and goes on to column 9",
     [](Bench& b) { b.console.printText(k80 + "\tb"); },
     2,
     10,
     {{1, k80}, {2, "        b"}}},
    {"on a 30-column grid a tab stops at the pending wrap",
     [](Bench& b) { b.console.printText(repeat('x', 26) + "\t"); },
     1,
     31,
     {{1, repeat('x', 26)}, {2, ""}},
     30,
     25},
    {"line feed and carriage return start a new row",
     [](Bench& b) { b.console.printText("a\nb\rc"); },
     3,
     2,
     {{1, "a"}, {2, "b"}, {3, "c"}}},
    {"byte 11 homes the cursor without blanking",
     [](Bench& b) { b.console.printText("abc\nde\x0bZ"); },
     1,
     2,
     {{1, "Zbc"}, {2, "de"}}},
    {"byte 12 clears the screen",
     [](Bench& b) { b.console.printText("abc\ndef\x0cZ"); },
     1,
     2,
     {{1, "Z"}, {2, ""}}},
    {"byte 7 sounds the bell and shows nothing",
     [](Bench& b) {
       // The bell takes no column, so "a" and "b" are neighbours and the cursor ends at 3. The
       // bell count is checked inside the action because the table has no field for it.
       b.console.printText("a\ab");
       EXPECT_EQ(b.system.display.bells, 1);
     },
     1,
     3,
     {{1, "ab"}}},
    {"byte 8 is a glyph and does not move back",
     [](Bench& b) { b.console.printText("ab\bc"); },
     1,
     5,
     {{1, "ab\bc"}}},
    {"bytes 0 to 6 and 14 to 27 are glyphs",
     [](Bench& b) {
       // The length is given because the text begins with a 0 byte; built from a bare literal the
       // string would be empty. These 7 glyphs and the 14 of the next text end at column 22.
       b.console.printText(std::string("\0\1\2\3\4\5\6", 7));
       b.console.printText("\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b");
     },
     1,
     22,
     {{1, std::string("\0\1\2\3\4\5\6", 7) +
              "\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b"}}},
    {"bytes of 128 and above are stored as they are",
     [](Bench& b) { b.console.printText("\x80\xcd\xff"); },
     1,
     4,
     {{1, "\x80\xcd\xff"}}},
    {"byte 28 moves right and from column 80 to the next row",
     [](Bench& b) {
       // The literals are split because a hexadecimal escape takes in every hex digit after it, so
       // "\x1cb" would be one escape. Here "a" is at column 1, column 2 is skipped, "b" is at 3
       // and the x's fill 4 to 79; byte 28 then moves from 80 to row 2.
       b.console.printText(
           "a\x1c"
           "b" +
           repeat('x', 76) +
           "\x1c"
           "c");
     },
     2,
     2,
     {{1, "a b" + repeat('x', 76)}, {2, "c"}}},
    {"byte 28 at the end of row 24 stays",
     [](Bench& b) {
       // Row 24 is the bottom of the viewport, so the move right neither scrolls nor enters the
       // key line. The cursor is still on column 80, and "c" fills that cell and leaves a pending
       // wrap.
       b.moveTo(24, 80);
       b.console.printText("\x1c");
       b.console.printText("c");
     },
     24,
     81,
     {{24, repeat(' ', 79) + "c"}}},
    {"byte 29 moves left and from column 1 to the row above",
     [](Bench& b) {
       // After "ab" the cursor is at column 3; one step left lets "c" replace "b". After the line
       // end a step left from row 2, column 1 reaches row 1, column 80, where "d" leaves a pending
       // wrap.
       b.console.printText(
           "ab\x1d"
           "c\n\x1d"
           "d");
     },
     1,
     81,
     {{1, "ac" + repeat(' ', 77) + "d"}, {2, ""}}},
    {"byte 29 at the pending wrap goes back to column 80",
     [](Bench& b) {
       // From the pending wrap at 81 one step left is column 80, the cell just written, so "b"
       // replaces the last "a" and the wrap is pending again.
       b.console.printText(k80 +
                           "\x1d"
                           "b");
     },
     1,
     81,
     {{1, repeat('a', 79) + "b"}, {2, ""}}},
    {"byte 29 at row 1 column 1 stays",
     [](Bench& b) {
       b.console.printText(
           "\x1d"
           "a");
     },
     1,
     2,
     {{1, "a"}}},
    {"bytes 30 and 31 move up and down inside the viewport",
     [](Bench& b) {
       // The move up has no effect on row 1, so "a" is written there. The two moves down keep
       // column 2, which puts "b" at row 3, column 2.
       b.console.printText(
           "\x1e"
           "a\x1f\x1f"
           "b");
       b.moveTo(24, 1);
       // Byte 31 on row 24 stays there without scrolling, so "c" lands in column 1 of the same
       // row.
       b.console.printText(
           "\x1f"
           "c");
     },
     24,
     2,
     {{1, "a"}, {3, " b"}, {24, "c"}}},
    {"a line end on row 24 scrolls the viewport",
     [](Bench& b) {
       for (int line = 1; line <= 25; ++line)
         b.console.printTextLine("line " + std::to_string(line));
     },
     24,
     1,
     {{1, "line 3"}, {22, "line 24"}, {23, "line 25"}, {24, ""}, {25, ""}}},
    {"wrapping on row 24 scrolls the viewport",
     [](Bench& b) {
       // "first" and 75 bytes fill row 24 exactly. The "z" then scrolls that row up to 23 and goes
       // to column 1 of the fresh row 24.
       b.moveTo(24, 1);
       b.console.printText("first" + repeat('y', 75) + "z");
     },
     24,
     2,
     {{23, "first" + repeat('y', 75)}, {24, "z"}, {25, ""}}},
    {"a line end on the key line scrolls and lands on row 24",
     [](Bench& b) {
       // "top" stands on row 1 to make the scroll visible: the line end on row 25 pushes it out,
       // and the cursor comes back into the viewport.
       b.console.printText("top");
       b.moveTo(25, 7);
       b.console.newLine();
     },
     24,
     1,
     {{1, ""}, {24, ""}, {25, ""}}},
    {"40 columns: wrap after column 40",
     [](Bench& b) { b.console.printText(repeat('y', 41)); },
     2,
     2,
     {{1, repeat('y', 40)}, {2, "y"}},
     60,
     25},
    {"40 columns: the fit rule uses 40",
     [](Bench& b) {
       // 25 bytes leave 15 of the 40 columns, one too few for the 16 that follow. With a width of
       // 80 both would share the row.
       b.console.printText(repeat('x', 25));
       b.console.printText(repeat('y', 16));
     },
     2,
     17,
     {{1, repeat('x', 25)}, {2, repeat('y', 16)}},
     40,
     25},
    {"a 24-row terminal: the viewport is its 24 rows",
     [](Bench& b) {
       for (int line = 1; line <= 24; ++line)
         b.console.printTextLine("line " + std::to_string(line));
     },
     24,
     1,
     {{1, "line 2"}, {23, "line 24"}, {24, ""}},
     80,
     24},
    {"50 rows: the viewport is rows 1 to 49",
     [](Bench& b) {
       for (int line = 1; line <= 50; ++line)
         b.console.printTextLine("line " + std::to_string(line));
     },
     49,
     1,
     {{1, "line 3"}, {48, "line 50"}, {49, ""}, {50, ""}},
     100,
     50},
};

TEST(TextConsoleTest, Printing) {
  for (const PrintCase& c : kPrintCases) {
    SCOPED_TRACE(c.name);
    Bench bench(c.width, c.height);
    // The clear puts the cursor at row 1, column 1 and gives grid and display the same blank
    // picture, the starting point that the expected positions count from.
    bench.console.clearScreen();
    c.act(bench);
    EXPECT_EQ(bench.console.row(), c.row);
    EXPECT_EQ(bench.console.column(), c.column);
    for (const auto& [row, text] : c.rows) EXPECT_EQ(bench.row(row), text) << "row " << row;
    bench.expectDisplayMatchesGrid();
    // The display's hidden cursor follows; a pending wrap stands on column W.
    EXPECT_EQ(bench.system.display.cursorRow, c.row);
    EXPECT_EQ(bench.system.display.cursorColumn, std::min(c.column, bench.console.width()));
  }
}

TEST(TextConsoleTest, PrintedCellsAndBlanksTakeTheCurrentAttribute) {
  Bench bench;
  bench.console.clearScreen();
  bench.console.setColour(5, 0, 0);
  // "a" and "b" take columns 1 and 2, the tab blanks 3 to 8 and "c" stands at 9, so column 10 is
  // the first cell not written since the clear.
  bench.console.printText("ab\tc");
  EXPECT_EQ(bench.attribute(1, 1), 5);
  EXPECT_EQ(bench.attribute(1, 5), 5);  // a tab's blank
  EXPECT_EQ(bench.attribute(1, 9), 5);
  EXPECT_EQ(bench.attribute(1, 10), 7);  // left as the clear made it
  // A scroll blanks the bottom row of the viewport in the current attribute;
  // the key line keeps what the clear gave it.
  bench.moveTo(24, 1);
  bench.console.newLine();
  EXPECT_EQ(bench.attribute(24, 1), 5);
  EXPECT_EQ(bench.attribute(24, 80), 5);
  EXPECT_EQ(bench.attribute(25, 1), 7);
  // One line end at the bottom is one scroll on the display; the printing above it stayed on row 1
  // and caused none.
  EXPECT_EQ(bench.system.display.scrolls, 1);
  bench.expectDisplayMatchesGrid();
}

// ------------------------------------------------------------- clearing

TEST(TextConsoleTest, ClearBlanksInTheCurrentAttributeAndHomesTheCursor) {
  Bench bench;
  bench.console.clearScreen();
  bench.console.printText(k80);  // a pending wrap is dropped by the clear
  // Background 4 times 16 plus foreground 2 gives the attribute 0x42 expected in the cells below.
  bench.console.setColour(2, 4, 0);
  bench.console.clearScreen();
  EXPECT_EQ(bench.row(1), "");
  // Row 25 is checked too because a clear also blanks the key line, while a scroll leaves it
  // alone.
  for (int row : {1, 24, 25}) EXPECT_EQ(bench.attribute(row, 80), 0x42) << row;
  EXPECT_EQ(bench.console.row(), 1);
  EXPECT_EQ(bench.console.column(), 1);
  EXPECT_EQ(bench.system.display.cursorRow, 1);
  EXPECT_EQ(bench.system.display.cursorColumn, 1);
  bench.expectDisplayMatchesGrid();
}

// ------------------------------------------------------------- colours

TEST(TextConsoleTest, SetColourMakesTheAttribute) {
  const struct {
    // An absent value keeps the current setting, but a call with all three absent is refused with
    // error 5.
    std::optional<int> foreground, background, border;
    ErrorNumber error;
    // Low four bits: foreground modulo 16. Next three: background modulo 8. Top bit: set for a
    // foreground of 16 or more. For 20 on 2 that is 4 + 32 + 128 = 0xA4.
    std::uint8_t attribute;  // after a first setColour(3, 1, 0): 0x13
  } cases[] = {
      {5, 0, 0, 0, 0x05},
      {13, 0, 0, 0, 0x0D},
      {2, 0, 0, 0, 0x02},
      {15, 7, 15, 0, 0x7F},
      {20, 2, 0, 0, 0xA4},  // 16 to 31 blink
      {31, 15, 15, 0, 0xFF},
      {0, 9, 0, 0, 0x10},  // a background of 8 to 15 as 8 lower
      {std::nullopt, 6, std::nullopt, 0, 0x63},
      {12, std::nullopt, std::nullopt, 0, 0x1C},
      {std::nullopt, std::nullopt, 9, 0, 0x13},
      {std::nullopt, std::nullopt, std::nullopt, 5, 0x13},
      {32, 0, 0, 5, 0x13},
      {-1, 0, 0, 5, 0x13},
      {7, 16, 0, 5, 0x13},
      {7, -1, 0, 5, 0x13},
      {7, 0, 16, 5, 0x13},
      {7, 0, -1, 5, 0x13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.foreground) + " " +
                 ::testing::PrintToString(c.background) + " " + ::testing::PrintToString(c.border));
    Bench bench;
    bench.console.clearScreen();
    // Sets an attribute that differs from the 7 at start, so the cases can tell a setting that was
    // kept from one that fell back to its initial value. A refused call must leave 0x13 whole,
    // even when one of its values was valid.
    bench.console.setColour(3, 1, 0);
    EXPECT_EQ(raisedBy([&] { bench.console.setColour(c.foreground, c.background, c.border); }),
              c.error);
    EXPECT_EQ(bench.console.attribute(), c.attribute);
    // Cells already shown keep their attribute.
    EXPECT_EQ(bench.attribute(1, 1), 7);
    // Printing shows that the attribute reaches the cells, and that after a refused call the
    // console still writes in the earlier colours.
    bench.console.printText("x");
    EXPECT_EQ(bench.attribute(1, 1), c.attribute);
  }
}

TEST(TextConsoleTest, AttributeAndSettingsAtStart) {
  Bench bench;
  EXPECT_EQ(bench.console.attribute(), 7);
  // An absent value stands for the setting at start: foreground 7, background 0.
  bench.console.setColour(std::nullopt, std::nullopt, 0);
  EXPECT_EQ(bench.console.attribute(), 7);
  // Background 1 joins the foreground 7 that was never set by a call: 16 + 7 = 0x17.
  bench.console.setColour(std::nullopt, 1, std::nullopt);
  EXPECT_EQ(bench.console.attribute(), 0x17);
}

// ------------------------------------------------------------- set-up and cursor

TEST(TextConsoleTest, TheFirstScreenOperationPreparesTheDisplayOnce) {
  const struct {
    const char* name;
    std::function<void(TextConsole&)> first;
  } cases[] = {
      {"clear", [](TextConsole& c) { c.clearScreen(); }},
      {"colour", [](TextConsole& c) { c.setColour(5, 0, 0); }},
      {"text", [](TextConsole& c) { c.printText("a"); }},
      {"line end", [](TextConsole& c) { c.newLine(); }},
      {"cursor shown", [](TextConsole& c) { c.showCursor(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The terminal's size differs from the 80 by 25 grid, so the checks below show that the
    // display is prepared with the grid's size and not its own.
    Bench bench(100, 30);
    EXPECT_FALSE(bench.console.used());
    bench.console.stepRow();  // draws nothing
    EXPECT_FALSE(bench.system.display.begun);
    c.first(bench.console);
    EXPECT_TRUE(bench.console.used());
    EXPECT_EQ(bench.system.display.width, 80);
    EXPECT_EQ(bench.system.display.height, 25);
    bench.console.clearScreen();
    bench.console.printText("b");
    // The clear and the text that follow the first operation must not prepare the display again,
    // so the log holds a single "begin".
    EXPECT_EQ(std::count(bench.system.display.log.begin(), bench.system.display.log.end(),
                         std::string("begin")),
              1);
  }
}

TEST(TextConsoleTest, StepRowFollowsTextWrittenPastTheConsole) {
  const struct {
    // The step goes one row down but not past row 24, and from the key line it goes back up to 24.
    // The column becomes 1 in each case, also from beyond the last column.
    int row, column, rowAfter;
  } cases[] = {{1, 5, 2}, {23, 81, 24}, {24, 10, 24}, {25, 3, 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    Bench bench;
    bench.console.clearScreen();
    bench.console.printText("keep");
    bench.moveTo(c.row, c.column);
    // Compared with the count after the step: stepRow() moves the cursor but never scrolls, even
    // on row 24, where a newLine() would have pushed "keep" off row 1.
    const int scrolls = bench.system.display.scrolls;
    bench.console.stepRow();
    EXPECT_EQ(bench.console.row(), c.rowAfter);
    EXPECT_EQ(bench.console.column(), 1);
    EXPECT_EQ(bench.system.display.scrolls, scrolls);
    EXPECT_EQ(bench.row(1), "keep");
  }
}

TEST(TextConsoleTest, CursorHandOverAndTakeBack) {
  Bench bench;
  bench.console.clearScreen();
  bench.console.printText(k80);
  bench.console.showCursor();
  // The pending wrap shows on column 80.
  EXPECT_TRUE(bench.system.display.handedOver);
  EXPECT_EQ(bench.system.display.cursorRow, 1);
  EXPECT_EQ(bench.system.display.cursorColumn, 80);

  // No answer from the display: the logical cursor stays.
  bench.console.adoptCursor();
  EXPECT_EQ(bench.console.row(), 1);
  EXPECT_EQ(bench.console.column(), 81);

  // The cursor the interpreter left is taken unchanged, even on the key line.
  bench.console.showCursor();
  // Until now cursorLeft held no position, so the first take-back had nothing to adopt. This one
  // is on the key line, where printing does not wrap to, and must not be moved into the viewport.
  bench.system.display.cursorLeft = platform::CursorPosition{25, 17};
  bench.console.adoptCursor();
  EXPECT_FALSE(bench.system.display.handedOver);
  EXPECT_EQ(bench.console.row(), 25);
  EXPECT_EQ(bench.console.column(), 17);
}

TEST(TextConsoleTest, RestoreOnlyWhenTheConsoleWasUsed) {
  const struct {
    const char* name;
    std::function<void(TextConsole&)> act;
    // False for a console that did nothing: restoreConsole() must then leave the display alone,
    // since it was never prepared.
    bool restored;
    int cursorRow, cursorColumn;  // where the display's cursor stands afterwards
  } cases[] = {
      {"never used", [](TextConsole&) {}, false, 1, 1},
      {"used",
       [](TextConsole& c) {
         c.clearScreen();
         c.printTextLine("a");
         c.printText("bc");
       },
       true, 2, 3},
      {"used, with a pending wrap, which stands on column 80",
       [](TextConsole& c) {
         c.clearScreen();
         c.printText(k80);
       },
       true, 1, 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench;
    c.act(bench.console);
    bench.console.restoreConsole();
    EXPECT_EQ(bench.system.display.restored, c.restored);
    EXPECT_EQ(bench.system.display.cursorRow, c.cursorRow);
    EXPECT_EQ(bench.system.display.cursorColumn, c.cursorColumn);
  }
}

// ------------------------------------------------------------- redirected output

struct RedirectedCase {
  const char* name;
  std::function<void(TextConsole&)> act;
  std::string bytes;
  // The 8-bit count of the output column, the one the fit rule works with in this form. It can
  // pass 81 because lines are not wrapped here.
  int outputColumn;
};

// Run by two tests, once towards standard output and once as plain lines on the display, since
// both must give the same bytes and the same count.
const RedirectedCase kRedirectedCases[] = {
    {"a line", [](TextConsole& c) { c.printTextLine("abc"); }, "abc\r\n", 1},
    {"13 and 10 go out as 13 10, 0 is dropped, the rest unchanged",
     [](TextConsole& c) { c.printText(std::string("a\rb\nc\0d\a\b\x1b\x1c\xcd", 12)); },
     "a\r\nb\r\ncd\a\b\x1b\x1c\xcd", 8},
    {"no wrapping", [](TextConsole& c) { c.printText(repeat('y', 100)); }, repeat('y', 100), 101},
    {"the fit rule puts a line end before an item that does not fit",
     [](TextConsole& c) {
       // 70 bytes leave column 71 and room for 10 more, so an item of 11 gets 13 10 before it and
       // ends at column 12.
       c.printText(repeat('x', 70));
       c.printText(repeat('y', 11));
     },
     repeat('x', 70) + "\r\n" + repeat('y', 11), 12},
    {"an item that fits the rest of the line follows directly",
     [](TextConsole& c) {
       c.printText(repeat('x', 70));
       c.printText(repeat('y', 10));
     },
     repeat('x', 70) + repeat('y', 10), 81},
    {"after an item beyond column 81 even an empty one starts with a line end",
     [](TextConsole& c) {
       // 100 bytes leave column 101, already past the line's 80, so even an empty item does not
       // fit. The first 13 10 comes from the fit rule, the second is the line's own; the last
       // empty text is at column 1 and adds nothing.
       c.printText(repeat('y', 100));
       c.printTextLine("");
       c.printText("");
     },
     repeat('y', 100) + "\r\n\r\n", 1},
    {"a tab moves the column to the next stop",
     [](TextConsole& c) {
       // The tab takes the column from 2 to 9 and "b" makes it 10. Columns 10 to 80 hold exactly
       // 71 bytes, so the x's follow directly and "z" needs a line end.
       c.printText("a\tb");  // column 10 afterwards: 71 bytes fit
       c.printText(repeat('x', 71));
       c.printText("z");
     },
     "a\tb" + repeat('x', 71) + "\r\nz", 2},
    {"bytes 11 and 12 reset the column",
     [](TextConsole& c) {
       // Without the reset after byte 11 the 70 y's would not fit behind the 70 x's, and without
       // the one after byte 12 neither would the z's. No 13 10 appears, so both resets took place.
       c.printText(repeat('x', 70) + "\x0b");
       c.printText(repeat('y', 70) + "\x0c");
       c.printText(repeat('z', 80));
     },
     repeat('x', 70) + "\x0b" + repeat('y', 70) + "\x0c" + repeat('z', 80), 81},
    {"the column is an 8-bit count: 255 bytes leave 0, which counts as 256",
     [](TextConsole& c) {
       // The held 0 is read as 256, far past the line's end, so the empty text brings a line end.
       // Read as a plain 0 it would count as free room and send nothing.
       c.printText(repeat('y', 255));
       c.printText("");
     },
     repeat('y', 255) + "\r\n", 1},
    {"after 256 bytes the column is 1 again",
     [](TextConsole& c) {
       // 1 + 256 is held as 1, so the fit rule sees a fresh line and "z" follows directly,
       // although no line end has been sent.
       c.printText(repeat('y', 256));
       c.printText("z");
     },
     repeat('y', 256) + "z", 2},
};

TEST(TextConsoleTest, RedirectedStandardOutput) {
  for (const RedirectedCase& c : kRedirectedCases) {
    // Whether the terminal can place its cursor does not matter to a
    // redirected output.
    for (bool addressesCursor : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (addressesCursor ? "" : ", on a plain terminal"));
      Bench bench(80, 25, false, addressesCursor);
      // The clear still works on the screen while the output is redirected, which gives a blank
      // picture with the cursor at home to compare with after the text has gone out.
      bench.console.clearScreen();
      c.act(bench.console);
      EXPECT_EQ(bench.system.output.bytes, c.bytes);
      EXPECT_EQ(bench.console.outputColumn(), c.outputColumn);
      // The screen and its cursor are left as the clear made them.
      EXPECT_EQ(bench.row(1), "");
      EXPECT_EQ(bench.row(2), "");
      EXPECT_EQ(bench.console.row(), 1);
      EXPECT_EQ(bench.console.column(), 1);
      EXPECT_EQ(bench.system.display.plain, "");
    }
  }
}

// A terminal that cannot place its cursor gets what a redirected output
// would, as plain text through the display (which draws it in its glyphs),
// and the print echo gets the same.
TEST(TextConsoleTest, PlainLinesOnATerminalThatCannotPlaceItsCursor) {
  for (const RedirectedCase& c : kRedirectedCases) {
    SCOPED_TRACE(c.name);
    Bench bench(80, 25, true, false);
    bench.console.clearScreen();
    // Standard output is the console here, so the echo may send, and the printer has to receive
    // the same bytes as the terminal.
    bench.console.switchPrintEcho();
    c.act(bench.console);
    EXPECT_EQ(bench.system.display.plain, c.bytes);
    EXPECT_EQ(bench.system.printer.bytes, c.bytes);
    EXPECT_EQ(bench.system.output.bytes, "");
    EXPECT_EQ(bench.console.outputColumn(), c.outputColumn);
    EXPECT_EQ(bench.system.display.rowText(1), "");  // nothing drawn on the grid
  }
  Bench bench(80, 25, true, false);
  bench.console.printText("a");
  // Taken after the first text, so the comparison below concerns the flush of the second statement
  // alone and not one made while the display was being prepared.
  const int flushes = bench.system.display.flushes;
  bench.console.printTextLine("b");
  EXPECT_GT(bench.system.display.flushes, flushes);  // a statement's text goes out at its end
}

TEST(TextConsoleTest, RedirectedColourAndClearStillActOnTheScreen) {
  Bench bench(80, 25, false);
  // The echo is switched on so that the empty printer at the end proves the redirection holds it
  // back, not that it was off.
  bench.console.switchPrintEcho();
  bench.console.setColour(5, 0, 0);
  bench.console.clearScreen();
  bench.console.printTextLine("abc");
  EXPECT_EQ(bench.system.output.bytes, "abc\r\n");  // no colour reaches the output
  EXPECT_TRUE(bench.system.display.begun);
  EXPECT_EQ(bench.system.display.at(1, 1).attribute, 5);
  EXPECT_EQ(bench.system.display.at(25, 80).attribute, 5);
  EXPECT_EQ(bench.console.attribute(), 5);
  EXPECT_EQ(bench.system.printer.bytes, "");  // nothing is echoed while redirected
}

// ------------------------------------------------------------- print echo

struct EchoCase {
  const char* name;
  std::function<void(TextConsole&)> act;
  std::string printed;
};

// The echo of screen text differs from the redirected form: a lone 10 goes out without a 13, a 0
// is sent and not dropped, and a tab is sent as its blanks followed by the 9 itself.
const EchoCase kEchoCases[] = {
    {"a line ends in 13 10", [](TextConsole& c) { c.printTextLine("abc"); }, "abc\r\n"},
    {"13 is followed by 10; 10, 7, 12 and glyphs go as they are",
     [](TextConsole& c) { c.printText(std::string("a\rb\nc\a\x0c\x01\0\xcd", 10)); },
     std::string("a\r\nb\nc\a\x0c\x01\0\xcd", 11)},
    {"a tab as its blanks, then 9", [](TextConsole& c) { c.printText("ab\tc"); },
     "ab" + repeat(' ', 6) + "\tc"},
    {"no break at a pending wrap", [](TextConsole& c) { c.printText(repeat('y', 85)); },
     repeat('y', 85)},
    {"the fit rule's line end",
     [](TextConsole& c) {
       // This line end is sent because the fit rule makes a real one. The wrap in the case before
       // it is a matter of the screen and leaves the echoed line whole.
       c.printText(repeat('x', 59));
       c.printText(repeat('y', 30));
     },
     repeat('x', 59) + "\r\n" + repeat('y', 30)},
    {"a line end called from outside", [](TextConsole& c) { c.newLine(); }, "\r\n"},
    {"clears and colours send nothing",
     [](TextConsole& c) {
       c.setColour(5, 0, 0);
       c.clearScreen();
     },
     ""},
};

TEST(TextConsoleTest, PrintEcho) {
  for (const EchoCase& c : kEchoCases) {
    SCOPED_TRACE(c.name);
    Bench bench;
    bench.console.clearScreen();
    // Switched on after the clear, so what the printer receives comes from the case's own action.
    bench.console.switchPrintEcho();
    EXPECT_TRUE(bench.console.printEcho());
    c.act(bench.console);
    EXPECT_EQ(bench.system.printer.bytes, c.printed);
    EXPECT_EQ(bench.system.output.bytes, "");
  }
}

TEST(TextConsoleTest, PrintEchoSwitchedOffSendsNothing) {
  Bench bench;
  bench.console.clearScreen();
  bench.console.switchPrintEcho();
  bench.console.printText("a");
  // The same call that switched the echo on switches it off; the second text and its line end then
  // reach the screen alone.
  bench.console.switchPrintEcho();
  bench.console.printTextLine("b");
  EXPECT_EQ(bench.system.printer.bytes, "a");
}

TEST(TextConsoleTest, RefusedPrinterWriteRaisesItsError) {
  // 57 for a refused write; the numbers of the printer's critical errors
  // (device fault, out of paper) come through as the printer gives them.
  for (ErrorNumber error : {ErrorNumber{57}, ErrorNumber{25}, ErrorNumber{27}}) {
    SCOPED_TRACE(int{error});
    Bench bench;
    bench.console.clearScreen();
    bench.console.switchPrintEcho();
    bench.system.printer.failWith = error;
    // The printer accepts "abc" and refuses "d". Since a byte is drawn before it is echoed, the
    // row shows "abcd", and the raised error keeps "ef" from being drawn at all.
    bench.system.printer.failAfterBytes = 3;
    EXPECT_EQ(raisedBy([&] { bench.console.printText("abcdef"); }), error);
    // The byte that failed to print was shown first, and the display flushed.
    EXPECT_EQ(bench.row(1), "abcd");
    EXPECT_EQ(bench.system.printer.bytes, "abc");
    EXPECT_EQ(bench.system.display.rowText(1), "abcd");
    EXPECT_GT(bench.system.display.flushes, 1);
  }
}

}  // namespace
}  // namespace kelvoma
