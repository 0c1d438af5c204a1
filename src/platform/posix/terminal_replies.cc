#include "platform/posix/terminal_replies.h"

namespace kelvoma::platform {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// Reads a decimal number of 1 to kMaxReportedPosition from `text` at `at`,
/// ending at `end`; -1 when there is none or it is out of range.
int readPosition(std::string_view text, std::size_t& at, char end) {
  long value = 0;
  std::size_t first = at;
  while (at < text.size() && isDigit(text[at])) {
    value = value * 10 + (text[at] - '0');
    // Checked at each digit, so a long run of digits is refused before value can overflow.
    if (value > kMaxReportedPosition) return -1;
    ++at;
  }
  if (at == first || at >= text.size() || text[at] != end || value < 1) return -1;
  ++at;
  return static_cast<int>(value);
}

}  // namespace

std::optional<CursorPosition> cursorReportAtEnd(std::string_view received) {
  if (received.empty() || received.back() != 'R') return std::nullopt;
  // Searching from the back passes over keys typed earlier: for x, Escape, [12;40R start is 1, at
  // begins at 3, and the result is row 12, column 40.
  std::size_t start = received.rfind("\x1b[");
  if (start == std::string_view::npos) return std::nullopt;
  std::size_t at = start + 2;
  int row = readPosition(received, at, ';');
  if (row < 0) return std::nullopt;
  int column = readPosition(received, at, 'R');
  if (column < 0 || at != received.size()) return std::nullopt;
  return CursorPosition{row, column};
}

}  // namespace kelvoma::platform
