#include "platform/windows/display.h"

#include <algorithm>
#include <string>

#include "platform/cp437.h"
#include "platform/no_display.h"
#include "platform/windows/end_guard.h"

namespace kelvoma::platform {
namespace {

constexpr WORD kGrey = 7;

CHAR_INFO cellOf(std::uint8_t byte, std::uint8_t attribute) {
  CHAR_INFO cell{};
  cell.Char.UnicodeChar = static_cast<WCHAR>(cp437ToUnicode(byte));
  cell.Attributes = attribute;
  return cell;
}

}  // namespace

std::unique_ptr<Display> makeNoDisplay() { return std::make_unique<NoDisplay>(); }

ConsoleDisplay::ConsoleDisplay(HANDLE screen) : screen_(screen) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(screen_, &info)) {
    window_ = info.srWindow;
    foundAttributes_ = info.wAttributes;
  }
  GetConsoleCursorInfo(screen_, &foundCursor_);
  endGuardNoteScreen(foundAttributes_, foundCursor_);
  width_ = window_.Right - window_.Left + 1;
  height_ = window_.Bottom - window_.Top + 1;
}

int ConsoleDisplay::visibleColumns() const {
  return std::min(width_, window_.Right - window_.Left + 1);
}

int ConsoleDisplay::visibleRows() const {
  return std::min(height_, window_.Bottom - window_.Top + 1);
}

int ConsoleDisplay::viewportBottom() const {
  return std::max(std::min(height_ - 1, window_.Bottom - window_.Top + 1), 1);
}

// The buffer cell for a grid position: the pending wrap (column W + 1)
// stands on column W; rows and columns the window lacks fall on its last.
COORD ConsoleDisplay::onScreen(int row, int column) const {
  int windowRows = window_.Bottom - window_.Top + 1;
  int windowColumns = window_.Right - window_.Left + 1;
  row = std::clamp(row, 1, windowRows);
  column = std::clamp(std::min(column, width_), 1, windowColumns);
  return {static_cast<SHORT>(window_.Left + column - 1), static_cast<SHORT>(window_.Top + row - 1)};
}

void ConsoleDisplay::begin(int width, int height) {
  const int windowColumns = window_.Right - window_.Left + 1;
  const int windowRows = window_.Bottom - window_.Top + 1;
  width_ = std::max(width, 1);
  height_ = std::max(height, 2);
  endGuardDisplayInUse(true);
  // A window of another size than the grid is cleared as a whole, the
  // stand-in for the display's mode change.
  if (width_ != windowColumns || height_ != windowRows) {
    std::vector<CHAR_INFO> blanks(static_cast<std::size_t>(windowColumns), cellOf(' ', kGrey));
    for (int row = 1; row <= windowRows; ++row) {
      SMALL_RECT line{window_.Left, static_cast<SHORT>(window_.Top + row - 1), window_.Right,
                      static_cast<SHORT>(window_.Top + row - 1)};
      WriteConsoleOutputW(screen_, blanks.data(), {static_cast<SHORT>(windowColumns), 1}, {0, 0},
                          &line);
    }
  }
  showCursorAt(1, 1, false);
}

void ConsoleDisplay::putText(int row, int column, std::span<const std::uint8_t> bytes,
                             std::uint8_t attribute) {
  if (row < 1 || row > visibleRows() || bytes.empty()) return;
  const int first = std::max(column, 1);
  const long long lastWanted = static_cast<long long>(column) + std::ssize(bytes) - 1;
  const int last = static_cast<int>(std::min<long long>(lastWanted, visibleColumns()));
  if (first > last) return;
  if (!pending_.empty() &&
      (row != pendingRow_ || first != pendingColumn_ + static_cast<int>(pending_.size())))
    writePending();
  if (pending_.empty()) {
    pendingRow_ = row;
    pendingColumn_ = first;
  }
  for (int at = first; at <= last; ++at) pending_.push_back(cellOf(bytes[at - column], attribute));
  lastAttribute_ = attribute;
}

void ConsoleDisplay::writePending() {
  if (pending_.empty()) return;
  writeCells(pendingRow_, pendingColumn_, pending_);
  pending_.clear();
}

void ConsoleDisplay::writeCells(int row, int column, const std::vector<CHAR_INFO>& cells) {
  COORD at = onScreen(row, column);
  SMALL_RECT area{at.X, at.Y, static_cast<SHORT>(at.X + std::ssize(cells) - 1), at.Y};
  WriteConsoleOutputW(screen_, cells.data(), {static_cast<SHORT>(cells.size()), 1}, {0, 0}, &area);
}

void ConsoleDisplay::blankRows(int first, int last, std::uint8_t attribute) {
  writePending();
  const std::vector<CHAR_INFO> blanks(static_cast<std::size_t>(visibleColumns()),
                                      cellOf(' ', attribute));
  for (int row = std::max(first, 1); row <= std::min(last, visibleRows()); ++row)
    writeCells(row, 1, blanks);
  lastAttribute_ = attribute;
}

void ConsoleDisplay::scrollViewport(std::uint8_t attribute) {
  writePending();
  const int bottom = viewportBottom();
  if (bottom >= 2) {
    // Rows 2 to the bottom move up one, clipped to the viewport: the key
    // line below it stays where it is, and so do cells right of the grid.
    COORD top = onScreen(1, 1);
    COORD end = onScreen(bottom, visibleColumns());
    SMALL_RECT moved{top.X, static_cast<SHORT>(top.Y + 1), end.X, end.Y};
    SMALL_RECT clip{top.X, top.Y, end.X, end.Y};
    CHAR_INFO fill = cellOf(' ', attribute);
    ScrollConsoleScreenBufferW(screen_, &moved, &clip, top, &fill);
  }
  blankRows(bottom, bottom, attribute);
}

void ConsoleDisplay::placeCursor(int row, int column) { wantedCursor_ = {row, column}; }

void ConsoleDisplay::bell() {
  writePending();
  DWORD written = 0;
  WriteConsoleW(screen_, L"\a", 1, &written, nullptr);
}

// A console always places its cursor, so the program draws cell by cell;
// this is the plain form all the same: the text at the console's cursor,
// the line end, tab and bell as the console takes them.
void ConsoleDisplay::writePlain(std::span<const std::uint8_t> bytes) {
  writePending();
  std::wstring text;
  text.reserve(bytes.size());
  for (std::uint8_t byte : bytes) {
    if (byte == 7 || byte == 9 || byte == 10 || byte == 13)
      text += static_cast<wchar_t>(byte);
    else
      text += static_cast<wchar_t>(cp437ToUnicode(byte));
  }
  DWORD written = 0;
  if (!text.empty())
    WriteConsoleW(screen_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void ConsoleDisplay::flush() {
  writePending();
  SetConsoleCursorPosition(screen_, onScreen(wantedCursor_.row, wantedCursor_.column));
  SetConsoleTextAttribute(screen_, lastAttribute_);
}

void ConsoleDisplay::showCursorAt(int row, int column, bool visible) {
  SetConsoleCursorPosition(screen_, onScreen(row, column));
  CONSOLE_CURSOR_INFO cursor = foundCursor_;
  cursor.bVisible = visible ? TRUE : FALSE;
  SetConsoleCursorInfo(screen_, &cursor);
}

// The console's own colours and cursor are put back: whatever writes next
// (the interpreter, the shell) writes in them.
void ConsoleDisplay::giveBack(int row, int column) {
  writePending();
  SetConsoleTextAttribute(screen_, foundAttributes_);
  showCursorAt(row, column, true);
  endGuardDisplayInUse(false);
}

void ConsoleDisplay::handOver(int row, int column) { giveBack(row, column); }

std::optional<CursorPosition> ConsoleDisplay::takeBack() {
  endGuardDisplayInUse(true);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  std::optional<CursorPosition> left;
  if (GetConsoleScreenBufferInfo(screen_, &info)) {
    // The interpreter's output may have moved the window down the buffer:
    // the grid stands at the window's top from here on.
    window_ = info.srWindow;
    left = CursorPosition{info.dwCursorPosition.Y - window_.Top + 1,
                          info.dwCursorPosition.X - window_.Left + 1};
  }
  CONSOLE_CURSOR_INFO hidden = foundCursor_;
  hidden.bVisible = FALSE;
  SetConsoleCursorInfo(screen_, &hidden);
  return left;
}

void ConsoleDisplay::restore(int row, int column) { giveBack(row, column); }

}  // namespace kelvoma::platform
