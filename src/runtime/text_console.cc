#include "runtime/text_console.h"

#include <algorithm>
#include <string>

#include "runtime/errors.h"

namespace kelvoma {
namespace {

constexpr std::uint8_t kBlank = ' ';

/// The next tab stop after `column`: one more than a multiple of 8.
int nextTabStop(int column) { return ((column - 1) / 8 + 1) * 8 + 1; }

}  // namespace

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
    : width_(width), height_(height), cells_(static_cast<std::size_t>(width) * height) {}

void ScreenGrid::blankRows(int first, int last, std::uint8_t attribute) {
  for (int row = first; row <= last; ++row)
    for (int column = 1; column <= width_; ++column) at(row, column) = {kBlank, attribute};
}

void ScreenGrid::scrollUp(int bottom, std::uint8_t attribute) {
  std::copy(cells_.begin() + width_, cells_.begin() + static_cast<std::ptrdiff_t>(bottom) * width_,
            cells_.begin());
  blankRows(bottom, bottom, attribute);
}

TextConsole::TextConsole(const platform::TerminalFacts& facts, platform::Display& display,
                         platform::StandardOutput& output, platform::Printer& printer)
    : facts_(facts),
      display_(display),
      output_(output),
      printer_(printer),
      layout_(facts.hasDisplay ? layoutForTerminal(facts.columns, facts.rows) : ConsoleLayout{}),
      grid_(layout_.width, layout_.height),
      plainLines_(facts.stdoutIsConsole && !facts.addressesCursor) {}

void TextConsole::beginUse() {
  if (begun_) return;
  begun_ = true;
  display_.begin(layout_.width, layout_.height);
}

void TextConsole::placeDisplayCursor() {
  display_.placeCursor(row_, std::min(column_, layout_.width));
}

// ------------------------------------------------------------- clearing

void TextConsole::blankGrid() {
  grid_.blankRows(1, layout_.height, attribute_);
  display_.blankRows(1, layout_.height, attribute_);
  row_ = 1;
  column_ = 1;
}

void TextConsole::clearScreen() {
  beginUse();
  blankGrid();
  placeDisplayCursor();
  display_.flush();
}

void TextConsole::setColour(std::optional<int> foreground, std::optional<int> background,
                            std::optional<int> border) {
  if (!foreground && !background && !border) raiseError(kIllegalFunctionCall);
  if ((foreground && (*foreground < 0 || *foreground > 31)) ||
      (background && (*background < 0 || *background > 15)) ||
      (border && (*border < 0 || *border > 15)))
    raiseError(kIllegalFunctionCall);
  beginUse();
  foreground_ = foreground.value_or(foreground_);
  background_ = background.value_or(background_);
  // A terminal has no border of its own; the setting is kept all the same.
  border_ = border.value_or(border_);
  attribute_ = static_cast<std::uint8_t>((background_ % 8) * 16 + foreground_ % 16 +
                                         (foreground_ >= 16 ? 128 : 0));
}

// ------------------------------------------------------------- printing

// A statement of the report is a run of printText items ended by printTextLine, so the
// drawing goes out in one write when the line is ended.
void TextConsole::printText(std::string_view text) { printItem(text); }

void TextConsole::printTextLine(std::string_view text) {
  printItem(text);
  newLine();
  display_.flush();
}

void TextConsole::printItem(std::string_view text) {
  beginUse();
  // The fit rule: an item that does not fit in the rest of the line starts
  // on a fresh one.
  const bool onGrid = facts_.stdoutIsConsole && !plainLines_;
  int column = onGrid ? column_ : (outputColumn_ == 0 ? 256 : outputColumn_);
  if (column != 1 && static_cast<long long>(text.size()) > layout_.width - (column - 1)) newLine();
  if (onGrid) {
    for (char c : text) screenByte(static_cast<std::uint8_t>(c));
    placeDisplayCursor();
  } else {
    std::string bytes;
    bytes.reserve(text.size() + 16);
    for (char c : text) redirectedByte(static_cast<std::uint8_t>(c), bytes);
    writeStream(bytes);
  }
}

void TextConsole::writeStream(std::string_view bytes) {
  if (!plainLines_) {
    output_.write(bytes);
    return;
  }
  display_.writePlain({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  echo(bytes);
}

void TextConsole::newLine() {
  beginUse();
  if (!facts_.stdoutIsConsole || plainLines_) {
    writeStream("\r\n");
    outputColumn_ = 1;
    return;
  }
  screenNewLine();
  placeDisplayCursor();
  echo("\r\n");
}

void TextConsole::screenNewLine() {
  column_ = 1;
  if (row_ >= layout_.height - 1) {
    grid_.scrollUp(layout_.height - 1, attribute_);
    display_.scrollViewport(attribute_);
    row_ = layout_.height - 1;
  } else {
    ++row_;
  }
}

void TextConsole::printable(std::uint8_t byte) {
  if (column_ == layout_.width + 1) screenNewLine();  // the pending wrap
  grid_.at(row_, column_) = {byte, attribute_};
  display_.putText(row_, column_, {&byte, 1}, attribute_);
  ++column_;
}

void TextConsole::screenByte(std::uint8_t byte) {
  const int bottom = layout_.height - 1;
  switch (byte) {
    case 7:
      display_.bell();
      break;
    case 9:
      do {
        printable(kBlank);
        echoByte(kBlank);
      } while ((column_ - 1) % 8 != 0 && column_ != layout_.width + 1);
      break;
    case 10:
    case 13:
      screenNewLine();
      break;
    case 11:
      row_ = 1;
      column_ = 1;
      break;
    case 12:
      blankGrid();
      break;
    case 28:
      if (column_ < layout_.width) {
        ++column_;
      } else if (row_ < bottom) {
        column_ = 1;
        ++row_;
      }
      break;
    case 29:
      if (column_ > layout_.width) {
        column_ = layout_.width;
      } else if (column_ > 1) {
        --column_;
      } else if (row_ > 1) {
        column_ = layout_.width;
        --row_;
      }
      break;
    case 30:
      if (row_ > 1) --row_;
      break;
    case 31:
      if (row_ < bottom) ++row_;
      break;
    default:
      printable(byte);
      break;
  }
  if (byte == 9) {
    echoByte(9);
  } else if (byte == 13) {
    echo("\r\n");
  } else {
    echoByte(byte);
  }
}

void TextConsole::redirectedByte(std::uint8_t byte, std::string& out) {
  switch (byte) {
    case 0:
      return;
    case 10:
    case 13:
      out += "\r\n";
      outputColumn_ = 1;
      return;
    case 11:
    case 12:
      outputColumn_ = 1;
      break;
    case 9:
      outputColumn_ = nextTabStop(outputColumn_ == 0 ? 256 : outputColumn_) & 0xFF;
      break;
    default:
      outputColumn_ = (outputColumn_ + 1) & 0xFF;
      break;
  }
  out.push_back(static_cast<char>(byte));
}

void TextConsole::echo(std::string_view bytes) {
  if (!printEcho_ || !facts_.stdoutIsConsole) return;
  ErrorNumber error = printer_.write(bytes);
  if (error != 0) {
    display_.flush();  // what was shown up to here stays shown
    raiseError(error);
  }
}

// ------------------------------------------------------------- cursor

void TextConsole::stepRow() {
  column_ = 1;
  if (row_ == layout_.height)
    row_ = layout_.height - 1;
  else if (row_ < layout_.height - 1)
    ++row_;
}

void TextConsole::showCursor() {
  beginUse();
  display_.handOver(row_, std::min(column_, layout_.width));
}

void TextConsole::adoptCursor() {
  std::optional<platform::CursorPosition> left = display_.takeBack();
  if (!left) return;
  row_ = std::clamp(left->row, 1, layout_.height);
  column_ = std::clamp(left->column, 1, layout_.width);
  placeDisplayCursor();
}

void TextConsole::restoreConsole() {
  if (!begun_) return;
  display_.restore(row_, std::min(column_, layout_.width));
}

}  // namespace kelvoma
