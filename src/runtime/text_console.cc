#include "runtime/text_console.h"

#include "runtime/errors.h"

namespace kelvoma {

TextConsole::TextConsole(const platform::TerminalFacts& facts, platform::Display& display,
                         platform::StandardOutput& output, platform::Printer& printer)
    : facts_(facts),
      display_(display),
      layout_(facts.hasDisplay ? layoutForTerminal(facts.columns, facts.rows) : ConsoleLayout{}),
      plainLines_(facts.stdoutIsConsole && !facts.addressesCursor),
      echo_(facts.stdoutIsConsole, display, printer),
      writer_(layout_, display, echo_),
      redirected_(output, display, echo_, plainLines_) {}

void TextConsole::beginUse() {
  if (begun_) return;
  begun_ = true;
  display_.begin(layout_.width, layout_.height);
}

void TextConsole::clearScreen() {
  beginUse();
  writer_.blankAll();
  writer_.placeDisplayCursor();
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
  writer_.setAttribute(static_cast<std::uint8_t>((background_ % 8) * 16 + foreground_ % 16 +
                                                 (foreground_ >= 16 ? 128 : 0)));
}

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
  const int column = onGrid() ? writer_.column() : redirected_.column();
  if (column != 1 && static_cast<long long>(text.size()) > layout_.width - (column - 1)) newLine();
  if (onGrid())
    writer_.write(text);
  else
    redirected_.write(text);
}

void TextConsole::newLine() {
  beginUse();
  if (onGrid())
    writer_.newLine();
  else
    redirected_.newLine();
}

void TextConsole::stepRow() { writer_.stepRow(); }

void TextConsole::showCursor() {
  beginUse();
  display_.handOver(writer_.row(), writer_.shownColumn());
}

void TextConsole::adoptCursor() {
  std::optional<platform::CursorPosition> left = display_.takeBack();
  if (!left) return;
  writer_.moveTo(left->row, left->column);
}

void TextConsole::restoreConsole() {
  if (!begun_) return;
  display_.restore(writer_.row(), writer_.shownColumn());
}

}  // namespace kelvoma
