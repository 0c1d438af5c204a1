// Any text and control bytes, at any cursor position, on any grid size, on the
// screen or on a redirected standard output. After every operation:
//   - the logical cursor is inside the text viewport (column W + 1 being the
//     pending wrap; on a redirected output it may stay on the key line where
//     the interpreter left it), and the key line holds only blanks;
//   - what the display was given is what the grid holds;
//   - on a redirected output, the bytes sent and the output column follow the
//     output rule (worked out here on its own), and the screen stays as it was;
//   - on the screen, the cursor and every character of the grid are where a
//     model of the screen worked out here puts them: the fit rule, tab stops
//     every 8 columns, the pending wrap past the last column, the scroll of
//     the text viewport above the key line, the cursor keys and form feed.
//
// Input: columns, rows, flags (bit 0: standard output is the console; bit 1:
// print echo on), then operations: an operation byte and its arguments, a text
// being a length byte and that many bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "runtime/errors.h"
#include "runtime/text_console.h"
#include "support/fake_platform.h"

namespace {

using kelvoma::TextConsole;
using Shown = kelvoma::testing::FakeDisplay::Shown;

using kelvoma::fuzz::check;
using kelvoma::fuzz::Input;

/// The redirected output as the rule has it: the bytes sent and the column
/// the next one takes, an 8-bit count in which 0 stands for 256.
struct RedirectedModel {
  int width;
  int column = 1;
  std::string bytes;

  KELVOMA_ORACLE void lineEnd() {
    bytes += "\r\n";
    column = 1;
  }
  KELVOMA_ORACLE void item(std::string_view text) {
    int c = column == 0 ? 256 : column;
    if (c != 1 && static_cast<long long>(text.size()) > width - (c - 1)) lineEnd();
    for (char ch : text) {
      auto byte = static_cast<std::uint8_t>(ch);
      if (byte == 0) continue;
      if (byte == 10 || byte == 13) {
        lineEnd();
        continue;
      }
      bytes.push_back(ch);
      int from = column == 0 ? 256 : column;
      if (byte == 11 || byte == 12)
        column = 1;
      else if (byte == 9)
        column = ((from - 1) / 8 + 1) * 8 + 1;
      else
        column = from + 1;
      column &= 0xFF;
    }
  }
};

/// The screen as the rules have it: the characters of the grid and the
/// cursor, column `width` + 1 being the pending wrap.
struct ScreenModel {
  int width;
  int height;
  int row = 1;
  int column = 1;
  std::vector<std::uint8_t> characters;

  ScreenModel(int w, int h)
      : width(w), height(h), characters(static_cast<std::size_t>(w * h), ' ') {}

  KELVOMA_ORACLE std::uint8_t& at(int r, int c) {
    return characters[static_cast<std::size_t>((r - 1) * width + c - 1)];
  }

  KELVOMA_ORACLE void clear() {
    std::fill(characters.begin(), characters.end(), ' ');
    row = column = 1;
  }
  /// A line end: the next row, or the rows above the key line move up one.
  KELVOMA_ORACLE void lineEnd() {
    column = 1;
    if (row < height - 1) {
      ++row;
      return;
    }
    for (int r = 1; r < height - 1; ++r)
      for (int c = 1; c <= width; ++c) at(r, c) = at(r + 1, c);
    for (int c = 1; c <= width; ++c) at(height - 1, c) = ' ';
    row = height - 1;
  }
  KELVOMA_ORACLE void put(std::uint8_t byte) {
    if (column == width + 1) lineEnd();
    at(row, column++) = byte;
  }
  KELVOMA_ORACLE void byte(std::uint8_t b) {
    const int bottom = height - 1;
    switch (b) {
      case 7:
        break;
      case 9:
        // Blanks up to the next tab stop (columns 9, 17, ...), or to the end
        // of the row.
        do put(' ');
        while (column % 8 != 1 && column != width + 1);
        break;
      case 10:
      case 13:
        lineEnd();
        break;
      case 11:
        row = column = 1;
        break;
      case 12:
        clear();
        break;
      case 28:  // right; past the last column to the next row's first
        if (column < width)
          ++column;
        else if (row < bottom)
          column = 1, ++row;
        break;
      case 29:  // left; from the first column to the row above's last
        if (column > width)
          column = width;
        else if (column > 1)
          --column;
        else if (row > 1)
          column = width, --row;
        break;
      case 30:
        if (row > 1) --row;
        break;
      case 31:
        if (row < bottom) ++row;
        break;
      default:
        put(b);
        break;
    }
  }
  KELVOMA_ORACLE void item(std::string_view text) {
    if (column != 1 && static_cast<long long>(text.size()) > width - (column - 1)) lineEnd();
    for (char c : text) byte(static_cast<std::uint8_t>(c));
  }
};

KELVOMA_ORACLE bool sameCells(const std::vector<kelvoma::Cell>& a,
                              const std::vector<kelvoma::Cell>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].character != b[i].character || a[i].attribute != b[i].attribute) return false;
  return true;
}

/// The console's cursor and grid are the screen model's.
KELVOMA_ORACLE void checkScreen(const TextConsole& console, ScreenModel& screen) {
  check(console.row() == screen.row && console.column() == screen.column,
        "the cursor is where the screen's rules put it");
  for (int r = 1; r <= screen.height; ++r) {
    const std::span<const kelvoma::Cell> cells = console.grid().rowCells(r);
    const std::uint8_t* characters = &screen.at(r, 1);
    for (std::size_t c = 0; c < cells.size(); ++c)
      check(cells[c].character == characters[c],
            "the grid holds what the screen's rules put there");
  }
}

struct Run {
  kelvoma::testing::FakeDisplay display;
  kelvoma::testing::FakeOutput output;
  kelvoma::testing::FakePrinter printer;
  kelvoma::platform::TerminalFacts facts;
  TextConsole console;

  Run(int columns, int rows, bool stdoutIsConsole)
      : display(columns, rows),
        facts{stdoutIsConsole, true, true, columns, rows},
        console(facts, display, output, printer) {}

  /// The grid's cells, row by row, into `all` (its room kept from one
  /// operation to the next).
  KELVOMA_ORACLE void cellsInto(std::vector<kelvoma::Cell>& all) const {
    const auto width = static_cast<std::size_t>(console.width());
    all.resize(width * static_cast<std::size_t>(console.height()));
    for (int row = 1; row <= console.height(); ++row)
      std::memcpy(all.data() + static_cast<std::size_t>(row - 1) * width,
                  console.grid().rowCells(row).data(), width * sizeof(kelvoma::Cell));
  }

  KELVOMA_ORACLE void checkState() {
    const int width = console.width();
    const int height = console.height();
    // On a redirected output the line end after a cursor left on the key line
    // goes to the output, and the logical cursor stays there; nothing is
    // printed on the screen from there.
    const int lowest = facts.stdoutIsConsole ? height - 1 : height;
    check(console.row() >= 1 && console.row() <= lowest, "the cursor row is in the viewport");
    check(console.column() >= 1 && console.column() <= width + 1,
          "the cursor column is in the grid");
    for (const kelvoma::Cell& cell : console.grid().rowCells(height))
      check(cell.character == ' ', "the key line holds blanks");
    const int drawnRows = std::min(height, display.rows);
    for (int row = 1; row <= drawnRows; ++row) {
      const std::span<const kelvoma::Cell> cells = console.grid().rowCells(row);
      const Shown* shown =
          display.cells.data() + display.rowStart[static_cast<std::size_t>(row - 1)];
      for (std::size_t column = 0; column < cells.size(); ++column)
        check(shown[column].character == cells[column].character &&
                  shown[column].attribute == cells[column].attribute,
              "the display shows the grid");
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const int columns = in.byte() % 140 + 1;
  const int rows = in.byte() % 60 + 1;
  const int flags = in.byte();
  const bool onScreen = (flags & 1) != 0;
  Run run(columns, rows, onScreen);
  TextConsole& console = run.console;
  if (flags & 2) console.switchPrintEcho();
  RedirectedModel model{console.width(), 1, {}};
  ScreenModel screen(console.width(), console.height());
  int bellsExpected = 0;

  std::vector<kelvoma::Cell> before;
  std::vector<kelvoma::Cell> after;

  console.clearScreen();
  run.checkState();
  try {
    while (in.more()) {
      const int operation = in.byte() % 8;
      // The screen before the operation, which printing on a redirected
      // output must leave as it was.
      const bool printing = operation == 0 || operation == 1 || operation == 7;
      if (!onScreen && printing) run.cellsInto(before);
      const int row = console.row();
      const int column = console.column();
      bool printed = false;
      switch (operation) {
        case 0:
        case 1:
        case 7: {
          std::string text =
              in.text(static_cast<std::size_t>(in.byte()) * (operation == 7 ? 5 : 1));
          for (char c : text) bellsExpected += c == 7;
          if (operation == 1) {
            console.printTextLine(text);
            model.item(text);
            model.lineEnd();
            screen.item(text);
            screen.lineEnd();
          } else {
            console.printText(text);
            model.item(text);
            screen.item(text);
          }
          printed = true;
          break;
        }
        case 2:
          console.newLine();
          model.lineEnd();
          screen.lineEnd();
          break;
        case 3:
          console.setColour(in.byte() % 32, in.byte() % 16, in.byte() % 16);
          break;
        case 4: {
          // The interpreter left the cursor somewhere (or did not say where);
          // a cursor on the key line is followed at once by a line end.
          int left = in.byte();
          int leftColumn = in.byte();
          if (left == 0)
            run.display.cursorLeft.reset();
          else
            run.display.cursorLeft = kelvoma::platform::CursorPosition{left % 64, leftColumn};
          console.showCursor();
          console.adoptCursor();
          if (left != 0) {
            screen.row = std::clamp(left % 64, 1, screen.height);
            screen.column = std::clamp(leftColumn, 1, screen.width);
          }
          if (console.row() == console.height()) {
            console.newLine();
            model.lineEnd();
            screen.lineEnd();
          }
          break;
        }
        case 5:
          console.stepRow();
          screen.column = 1;
          if (screen.row == screen.height)
            screen.row = screen.height - 1;
          else if (screen.row < screen.height - 1)
            ++screen.row;
          break;
        case 6:
          console.clearScreen();
          screen.clear();
          break;
      }
      run.checkState();
      if (!onScreen) {
        check(run.output.bytes == model.bytes, "the redirected bytes follow the output rule");
        check(console.outputColumn() == model.column, "the output column follows the rule");
        check(run.printer.bytes.empty(), "nothing is echoed from a redirected output");
        if (printed) {
          run.cellsInto(after);
          check(sameCells(after, before), "redirected printing leaves the screen alone");
          check(console.row() == row && console.column() == column,
                "redirected printing leaves the cursor alone");
        }
      } else {
        checkScreen(console, screen);
        check(run.output.bytes.empty(), "nothing goes to standard output from the screen");
        check(run.display.bells == bellsExpected, "each byte 7 rings the bell once");
      }
    }
  } catch (const kelvoma::EndOfRun&) {
    check(false, "no console operation here raises an error");
  }
  return 0;
}
