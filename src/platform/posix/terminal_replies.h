// What comes back from the terminal, as bytes: the answer to a cursor
// position request and the keys typed. The reading (poll, read, the time
// limits) stays with the display and the keyboard; these only look at the
// bytes, so that every way the bytes can come is decided in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/display.h"

namespace kelvoma::platform {

/// The largest row or column a cursor report is believed with.
inline constexpr int kMaxReportedPosition = 65535;

/// The position of the cursor position report (ESC [ row ; column R, both
/// decimal, from 1 to kMaxReportedPosition) that `received` ends with, the
/// bytes read so far; none when they do not end with a whole report. What
/// comes before the report (keys typed meanwhile) does not matter.
std::optional<CursorPosition> cursorReportAtEnd(std::string_view received);

/// Finds where one key ends among the bytes typed, one byte at a time, so
/// that the reader takes no byte of the next key: a key is one byte, one
/// UTF-8 character, an escape sequence (ESC [ parameters and a final byte;
/// ESC O and one byte), or Escape with one more key (Alt and that key; ESC
/// ESC is Alt+Escape). Escape alone is a key only when nothing follows it at
/// once, which the reader decides. A malformed sequence ends at the byte
/// that breaks it, that byte included, since a byte read cannot go back.
class KeyScanner {
 public:
  /// Takes the next byte of the key; true when the key is whole with it.
  bool take(std::uint8_t byte);

 private:
  enum class State : std::uint8_t { start, escape, controlSequence, singleShift, character };
  bool startCharacter(std::uint8_t byte);
  State state_ = State::start;
  int continuations_ = 0;  ///< UTF-8 bytes still to come
};

/// How many bytes of `typed` the first key takes when all of them are there
/// at once (all of them when the key is not whole); 0 for no bytes.
std::size_t firstKeyLength(std::string_view typed);

}  // namespace kelvoma::platform
