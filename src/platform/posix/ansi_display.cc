#include "platform/posix/ansi_display.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/cp437.h"

namespace kelvoma::platform {
namespace {

constexpr std::string_view kResetAttributes = "\x1b[0m";
constexpr std::string_view kClearTerminal = "\x1b[2J";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kResetScrollRegion = "\x1b[r";  // also homes the cursor
constexpr std::string_view kReportCursor = "\x1b[6n";
constexpr std::string_view kSaveCursor =
    "\x1b"
    "7";
constexpr std::string_view kRestoreCursor =
    "\x1b"
    "8";

// SGR colour offsets of the PC colours 0 to 7: black, blue, green, cyan, red,
// magenta, brown, light grey.
constexpr int kSgrColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void appendNumber(std::string& out, int value) { out += std::to_string(value); }

}  // namespace

AnsiDisplay::AnsiDisplay(TerminalWriter& writer, int columns, int rows, GlyphTable glyphs,
                         CursorQuery queryCursor, TerminalColours colours)
    : writer_(writer),
      terminalColumns_(std::max(columns, 1)),
      terminalRows_(std::max(rows, 1)),
      glyphs_(std::move(glyphs)),
      queryCursor_(std::move(queryCursor)),
      colours_(colours),
      width_(terminalColumns_),
      height_(terminalRows_),
      wantedCursor_{1, 1} {}

void AnsiDisplay::takeSize(int width, int height) {
  width_ = std::max(width, 1);
  height_ = std::max(height, 2);
  // A grid of another size than the terminal's is drawn on a cleared one.
  if (width_ != terminalColumns_ || height_ != terminalRows_) {
    batch_ += kResetAttributes;
    batch_ += kClearTerminal;
    terminalAttribute_.reset();
  }
}

void AnsiDisplay::begin(int width, int height) {
  takeSize(width, height);
  batch_ += kHideCursor;
  setScrollRegion();
}

void AnsiDisplay::putText(int row, int column, std::span<const std::uint8_t> bytes,
                          std::uint8_t attribute) {
  drawCells(row, column, bytes, attribute);
}

void AnsiDisplay::blankRows(int first, int last, std::uint8_t attribute) {
  for (int row = std::max(first, 1); row <= std::min(last, visibleRows()); ++row) {
    blankRow(row, attribute);
  }
}

void AnsiDisplay::scrollViewport(std::uint8_t attribute) {
  // A line feed on the bottom row of the scroll region moves rows 1 to H - 1
  // up and leaves the key line where it is.
  // A viewport of one row has no scroll region (it takes two rows): scrolled,
  // its row is just blank.
  const int bottom = viewportBottom();
  if (bottom >= 2) {
    useAttribute(attribute);
    moveTo({bottom, 1});
    batch_ += '\n';
  }
  blankRow(bottom, attribute);
}

void AnsiDisplay::placeCursor(int row, int column) { wantedCursor_ = {row, column}; }

void AnsiDisplay::bell() { batch_ += '\a'; }

void AnsiDisplay::flush() {
  // Ending on an explicit position also cancels the deferred wrap the
  // terminal holds after a write into its last column, so that whoever writes
  // at the cursor next (the error report) starts where the console says.
  if (!cursorUnknown_) moveTo(onTerminal(wantedCursor_.row, wantedCursor_.column));
  send();
}

void AnsiDisplay::handOver(int row, int column) { giveBack(row, column); }

std::optional<CursorPosition> AnsiDisplay::takeBack() {
  batch_ += kReportCursor;
  send();
  std::optional<CursorPosition> answer;
  if (queryCursor_) answer = queryCursor_();
  batch_ += kHideCursor;
  setScrollRegion();
  send();
  // The other program may have left any colours and cursor mode behind.
  terminalCursor_.reset();
  terminalAttribute_.reset();
  return answer;
}

void AnsiDisplay::takeBackWithoutAsking() {
  batch_ += kHideCursor;
  batch_ += kSaveCursor;  // setting the scroll region homes the cursor
  setScrollRegion();
  batch_ += kRestoreCursor;
  send();
  terminalCursor_.reset();
  terminalAttribute_.reset();
  cursorUnknown_ = true;
}

void AnsiDisplay::restore(int row, int column) { giveBack(row, column); }

void AnsiDisplay::clearAndLeave(int width, int height, std::uint8_t attribute) {
  takeSize(width, height);
  terminalCursor_.reset();
  blankRows(1, height_, attribute);
  batch_ += kResetAttributes;
  terminalCursor_.reset();
  moveTo({1, 1});
  send();
  terminalAttribute_.reset();
}

// Text written past the grid: wherever the terminal's cursor ends up is
// not known afterwards.
void AnsiDisplay::writePlain(std::span<const std::uint8_t> bytes) {
  appendTerminalText(batch_, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, glyphs_);
  terminalCursor_.reset();
}

int AnsiDisplay::visibleColumns() const { return std::min(width_, terminalColumns_); }

int AnsiDisplay::visibleRows() const { return std::min(height_, terminalRows_); }

int AnsiDisplay::viewportBottom() const {
  return std::max(std::min(height_ - 1, terminalRows_), 1);
}

// The terminal cell for a grid position: the pending wrap (column W + 1)
// stands on column W, and rows and columns the terminal lacks fall on its
// last ones.
CursorPosition AnsiDisplay::onTerminal(int row, int column) const {
  column = std::min(column, width_);
  return {std::clamp(row, 1, terminalRows_), std::clamp(column, 1, terminalColumns_)};
}

void AnsiDisplay::moveTo(CursorPosition target) {
  cursorUnknown_ = false;
  if (terminalCursor_ && terminalCursor_->row == target.row &&
      terminalCursor_->column == target.column) {
    return;
  }
  batch_ += "\x1b[";
  appendNumber(batch_, target.row);
  batch_ += ';';
  appendNumber(batch_, target.column);
  batch_ += 'H';
  terminalCursor_ = target;
}

// Always a full SGR, so that nothing of an earlier attribute (blink) stays.
// A terminal of eight colours shows the bright ones as bold; one without
// colours gets no colour at all, blink still.
void AnsiDisplay::useAttribute(std::uint8_t attribute) {
  if (terminalAttribute_ == attribute) return;
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  batch_ += "\x1b[0";
  switch (colours_) {
    case TerminalColours::none:
      break;
    case TerminalColours::eight:
      if (foreground >= 8) batch_ += ";1";
      batch_ += ';';
      appendNumber(batch_, 30 + kSgrColour[foreground & 7]);
      batch_ += ';';
      appendNumber(batch_, 40 + kSgrColour[background]);
      break;
    case TerminalColours::sixteen:
      batch_ += ';';
      appendNumber(batch_, (foreground < 8 ? 30 : 90) + kSgrColour[foreground & 7]);
      batch_ += ';';
      appendNumber(batch_, 40 + kSgrColour[background]);
      break;
  }
  if (attribute & 0x80) batch_ += ";5";
  batch_ += 'm';
  terminalAttribute_ = attribute;
}

// No glyph is a control character, so a list file cannot drive the
// terminal through the bytes it holds.
void AnsiDisplay::appendGlyph(std::uint8_t byte) { glyphs_.append(batch_, byte); }

// Cells outside the terminal, or to the right of the grid, are not drawn.
void AnsiDisplay::drawCells(int row, int column, std::span<const std::uint8_t> bytes,
                            std::uint8_t attribute) {
  if (row < 1 || row > visibleRows() || bytes.empty()) return;
  const int first = std::max(column, 1);
  const std::int64_t lastWanted = std::int64_t{column} + std::ssize(bytes) - 1;
  const int last = static_cast<int>(std::min<std::int64_t>(lastWanted, visibleColumns()));
  if (first > last) return;
  moveTo({row, first});
  useAttribute(attribute);
  for (int at = first; at <= last; ++at) appendGlyph(bytes[at - column]);
  if (last == terminalColumns_) {
    terminalCursor_.reset();  // the terminal's deferred wrap
  } else {
    terminalCursor_ = CursorPosition{row, last + 1};
  }
}

void AnsiDisplay::blankRow(int row, std::uint8_t attribute) {
  const std::vector<std::uint8_t> blanks(visibleColumns(), ' ');
  drawCells(row, 1, blanks, attribute);
}

// The scroll region covers the text viewport as far as the terminal has
// rows; setting it homes the cursor.
void AnsiDisplay::setScrollRegion() {
  const int bottom = viewportBottom();
  if (bottom < 2) {
    batch_ += kResetScrollRegion;  // one row: only a terminal of one row has it
  } else {
    batch_ += "\x1b[1;";
    appendNumber(batch_, bottom);
    batch_ += 'r';
  }
  terminalCursor_ = CursorPosition{1, 1};
}

// Withdraws colours and scroll region and shows the cursor at (row, column),
// all in one write; the terminal's state is unknown afterwards.
void AnsiDisplay::giveBack(int row, int column) {
  if (cursorUnknown_) {
    batch_ += kPutBackInPlace;
  } else {
    batch_ += kResetAttributes;
    batch_ += kResetScrollRegion;
    terminalCursor_.reset();
    moveTo(onTerminal(row, column));
    batch_ += kShowCursor;
  }
  send();
  terminalCursor_.reset();
  terminalAttribute_.reset();
}

void AnsiDisplay::send() {
  if (batch_.empty()) return;
  writer_.write(batch_);
  batch_.clear();
}

}  // namespace kelvoma::platform
