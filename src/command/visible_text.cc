/*
 * Copies text byte by byte, replacing control bytes with printable escapes. The result can be
 * longer than the input, so the reserved size is only a starting point.
 */
#include "command/visible_text.h"

namespace kelvoma::command {

namespace {

void appendHex(std::string& out, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

bool isC1(unsigned char byte) { return byte >= 0x80 && byte <= 0x9F; }

}  // namespace

std::string visibleText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20) {
      shown += '^';
      // ESC is 0x1B, and 0x1B + 0x40 is 0x5B, "[".
      shown += static_cast<char>(byte + 0x40);
    } else if (byte == 0x7F) {
      shown += "^?";
    } else if (isC1(byte)) {
      appendHex(shown, byte);
    } else if (byte == 0xC2 && i + 1 < text.size() &&
               isC1(static_cast<unsigned char>(text[i + 1]))) {
      appendHex(shown, byte);
      // The increment consumes the second byte, so the loop does not escape it again.
      appendHex(shown, static_cast<unsigned char>(text[++i]));
    } else {
      shown += text[i];
    }
  }
  return shown;
}

}  // namespace kelvoma::command
