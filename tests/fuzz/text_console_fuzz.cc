// Any text and control bytes, at any cursor position, on any grid size, on the
// screen or on a redirected standard output. After every operation:
//   - the logical cursor is inside the text viewport (column W + 1 being the
//     pending wrap; on a redirected output it may stay on the key line where
//     the interpreter left it), and the key line holds only blanks;
//   - what the display was given is what the grid holds;
//   - on a redirected output, the bytes sent and the output column follow the
//     output rule (worked out here on its own), and the screen stays as it was.
//
// Input: columns, rows, flags (bit 0: standard output is the console; bit 1:
// print echo on), then operations: an operation byte and its arguments, a text
// being a length byte and that many bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "runtime/errors.h"
#include "runtime/text_console.h"
#include "support/fake_platform.h"

namespace {

using kelvoma::TextConsole;

using kelvoma::fuzz::check;
using kelvoma::fuzz::Input;

/// The redirected output as the rule has it: the bytes sent and the column
/// the next one takes, an 8-bit count in which 0 stands for 256.
struct RedirectedModel {
  int width;
  int column = 1;
  std::string bytes;

  void lineEnd() {
    bytes += "\r\n";
    column = 1;
  }
  void item(std::string_view text) {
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

bool sameCells(const std::vector<kelvoma::Cell>& a, const std::vector<kelvoma::Cell>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].character != b[i].character || a[i].attribute != b[i].attribute) return false;
  return true;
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

  std::vector<kelvoma::Cell> cells() const {
    std::vector<kelvoma::Cell> all;
    for (int row = 1; row <= console.height(); ++row)
      for (int column = 1; column <= console.width(); ++column)
        all.push_back(console.grid().at(row, column));
    return all;
  }

  void checkState() {
    const int width = console.width();
    const int height = console.height();
    // On a redirected output the line end after a cursor left on the key line
    // goes to the output, and the logical cursor stays there; nothing is
    // printed on the screen from there.
    const int lowest = facts.stdoutIsConsole ? height - 1 : height;
    check(console.row() >= 1 && console.row() <= lowest, "the cursor row is in the viewport");
    check(console.column() >= 1 && console.column() <= width + 1,
          "the cursor column is in the grid");
    for (int column = 1; column <= width; ++column)
      check(console.grid().at(height, column).character == ' ', "the key line holds blanks");
    const int drawnRows = std::min(height, display.rows);
    for (int row = 1; row <= drawnRows; ++row) {
      for (int column = 1; column <= width; ++column) {
        const kelvoma::Cell& cell = console.grid().at(row, column);
        const auto& shown = display.at(row, column);
        check(shown.character == cell.character && shown.attribute == cell.attribute,
              "the display shows the grid");
      }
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
  int bellsExpected = 0;

  console.clearScreen();
  run.checkState();
  try {
    while (in.more()) {
      const int operation = in.byte() % 8;
      const std::vector<kelvoma::Cell> before = run.cells();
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
          } else {
            console.printText(text);
            model.item(text);
          }
          printed = true;
          break;
        }
        case 2:
          console.newLine();
          model.lineEnd();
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
          if (console.row() == console.height()) {
            console.newLine();
            model.lineEnd();
          }
          break;
        }
        case 5:
          console.stepRow();
          break;
        case 6:
          console.clearScreen();
          break;
      }
      run.checkState();
      if (!onScreen) {
        check(run.output.bytes == model.bytes, "the redirected bytes follow the output rule");
        check(console.outputColumn() == model.column, "the output column follows the rule");
        check(run.printer.bytes.empty(), "nothing is echoed from a redirected output");
        if (printed) {
          check(sameCells(run.cells(), before), "redirected printing leaves the screen alone");
          check(console.row() == row && console.column() == column,
                "redirected printing leaves the cursor alone");
        }
      } else {
        check(run.output.bytes.empty(), "nothing goes to standard output from the screen");
        check(run.display.bells == bellsExpected, "each byte 7 rings the bell once");
      }
    }
  } catch (const kelvoma::EndOfRun&) {
    check(false, "no console operation here raises an error");
  }
  return 0;
}
