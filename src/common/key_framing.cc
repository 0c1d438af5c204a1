#include "common/key_framing.h"

#include <cstdint>

namespace kelvoma {
namespace {

constexpr std::uint8_t kEscape = 0x1b;

std::uint8_t at(std::string_view typed, std::size_t index) {
  return static_cast<std::uint8_t>(typed[index]);
}

/// The bytes a UTF-8 character with lead byte `lead` takes; 1 for a byte
/// that leads none.
std::size_t characterBytes(std::uint8_t lead) {
  return lead >= 0xc2 && lead <= 0xdf   ? 2
         : lead >= 0xe0 && lead <= 0xef ? 3
         : lead >= 0xf0 && lead <= 0xf4 ? 4
                                        : 1;
}

/// The key of `typed` from `start` on that is not an ESC: a byte or a
/// character; as keyLength counts, from `start`.
std::size_t characterLength(std::string_view typed, std::size_t start) {
  const std::size_t length = characterBytes(at(typed, start));
  for (std::size_t i = 1; i < length; ++i) {
    if (start + i == typed.size()) return 0;
    const std::uint8_t byte = at(typed, start + i);
    if (byte < 0x80 || byte > 0xbf) return i;
  }
  return length;
}

/// The sequence of `typed` that starts with ESC at `start`, ESC ESC left
/// out: ESC [ ..., ESC O x, ESC and a character; 0 when it may go on.
std::size_t sequenceLength(std::string_view typed, std::size_t start) {
  if (start + 1 == typed.size()) return 0;
  const std::uint8_t second = at(typed, start + 1);
  if (second == '[') {
    for (std::size_t i = start + 2; i < typed.size(); ++i) {
      const std::uint8_t byte = at(typed, i);
      if (i - start + 1 >= kMaxKeyBytes) return kMaxKeyBytes;
      if (byte >= 0x40 && byte <= 0x7e) return i - start + 1;
      if (byte < 0x20 || byte > 0x3f) return i - start;
    }
    return 0;
  }
  if (second == 'O') {
    if (start + 2 == typed.size()) return 0;
    const std::uint8_t byte = at(typed, start + 2);
    return byte >= 0x20 && byte <= 0x7e ? 3 : 2;
  }
  const std::size_t character = characterLength(typed, start + 1);
  return character == 0 ? 0 : 1 + character;
}

}  // namespace

std::size_t keyLength(std::string_view typed) {
  if (typed.empty()) return 0;
  if (at(typed, 0) != kEscape) return characterLength(typed, 0);
  if (typed.size() == 1) return 0;
  if (at(typed, 1) != kEscape) return sequenceLength(typed, 0);
  // ESC ESC: Alt with a control or ESC O sequence, else Alt+Escape.
  if (typed.size() == 2) return 0;
  const std::uint8_t third = at(typed, 2);
  if (third != '[' && third != 'O') return 2;
  const std::size_t sequence = sequenceLength(typed, 1);
  if (sequence == 0) return 0;
  // A broken sequence after Alt is still Alt with what came of it.
  return sequence == kMaxKeyBytes ? kMaxKeyBytes : 1 + sequence;
}

}  // namespace kelvoma
