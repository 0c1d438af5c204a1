/*
 * Finds cursor reports and key boundaries in the raw bytes a terminal sends. cursorReportAtEnd
 * parses a report at the tail of the input, while KeyScanner takes one byte at a time and returns
 * true on the byte that completes a key. firstKeyLength runs a fresh scanner over text already
 * held.
 */
#include "platform/posix/terminal_replies.h"

namespace kelvoma::platform {
namespace {

constexpr std::uint8_t kEscape = 0x1b;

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

bool KeyScanner::startCharacter(std::uint8_t byte) {
  // Lead byte 0xe2 gives 2 more bytes to come; a stray continuation byte or 0xc0 gives 0 and is a
  // whole key by itself.
  continuations_ = byte >= 0xc2 && byte <= 0xdf   ? 1
                   : byte >= 0xe0 && byte <= 0xef ? 2
                   : byte >= 0xf0 && byte <= 0xf4 ? 3
                                                  : 0;
  state_ = continuations_ > 0 ? State::character : State::start;
  return continuations_ == 0;
}

bool KeyScanner::take(std::uint8_t byte) {
  switch (state_) {
    case State::start:
      if (byte == kEscape) {
        state_ = State::escape;
        return false;
      }
      return startCharacter(byte);
    case State::escape:
      if (byte == '[') {
        state_ = State::controlSequence;
        return false;
      }
      if (byte == 'O') {
        state_ = State::singleShift;
        return false;
      }
      if (byte == kEscape) {
        state_ = State::start;
        return true;
      }
      return startCharacter(byte);  // Alt and a key
    case State::controlSequence:
      // Parameter and intermediate bytes go on; a final byte ends the
      // sequence, and so does any other byte, which breaks it.
      if (byte >= 0x20 && byte <= 0x3f) return false;
      state_ = State::start;
      return true;
    case State::singleShift:
      state_ = State::start;
      return true;
    case State::character:
      // For 0xe2 0x82 0xac the count goes 2, 1, 0 and the third byte ends the key. A byte outside
      // the continuation range ends it early and is counted in.
      if (byte < 0x80 || byte > 0xbf || --continuations_ == 0) {
        state_ = State::start;
        continuations_ = 0;
        return true;
      }
      return false;
  }
  return true;
}

std::size_t firstKeyLength(std::string_view typed) {
  KeyScanner scanner;
  for (std::size_t i = 0; i < typed.size(); ++i)
    if (scanner.take(static_cast<std::uint8_t>(typed[i]))) return i + 1;
  // An unfinished sequence counts whole; empty input gives 0.
  return typed.size();
}

}  // namespace kelvoma::platform
