#include "common/visible_bytes.h"

#include <cstddef>
#include <cstdint>

namespace kelvoma {
namespace {

constexpr std::string_view kControlNames[32] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "TAB", "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

void appendHex(std::string& out, std::uint8_t byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += '<';
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
  out += '>';
}

std::uint8_t byteAt(std::string_view bytes, std::size_t i) {
  return static_cast<std::uint8_t>(bytes[i]);
}

bool isContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

/// The length of the well-formed UTF-8 character at `bytes[i]` (a lead byte
/// of 128 or above), or 0: shortest forms only, no surrogates, nothing past
/// U+10FFFF.
std::size_t utf8LengthAt(std::string_view bytes, std::size_t i) {
  const std::uint8_t lead = byteAt(bytes, i);
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > bytes.size()) return 0;
  const std::uint8_t second = byteAt(bytes, i + 1);
  if (second < low || second > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (!isContinuation(byteAt(bytes, i + k))) return 0;
  return length;
}

/// U+0080 to U+009F, the C1 controls, in UTF-8.
bool isC1Character(std::string_view bytes, std::size_t i) {
  return byteAt(bytes, i) == 0xC2 && byteAt(bytes, i + 1) <= 0x9F;
}

}  // namespace

void appendVisibleBytes(std::string& out, std::string_view bytes, bool utf8) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::uint8_t byte = byteAt(bytes, i);
    if (byte < 32) {
      out += '<';
      out += kControlNames[byte];
      out += '>';
    } else if (byte == 127) {
      out += "<DEL>";
    } else if (byte < 128) {
      out += bytes[i];
    } else if (const std::size_t length = utf8 ? utf8LengthAt(bytes, i) : 0;
               length > 0 && !isC1Character(bytes, i)) {
      out.append(bytes.substr(i, length));
      i += length;
      continue;
    } else {
      appendHex(out, byte);
    }
    ++i;
  }
}

bool isUtf8Text(std::string_view bytes) {
  bool any = false;
  for (std::size_t i = 0; i < bytes.size();) {
    if (byteAt(bytes, i) < 128) {
      ++i;
      continue;
    }
    const std::size_t length = utf8LengthAt(bytes, i);
    if (length == 0) return false;
    // A combining mark (U+0300 to U+036F, CC 80 to CD AF) is where a pair
    // of code page 437 bytes reads as UTF-8 by chance (\xCD\x82, "═é").
    const std::uint8_t lead = byteAt(bytes, i);
    if (lead == 0xCC || (lead == 0xCD && byteAt(bytes, i + 1) <= 0xAF)) return false;
    any = true;
    i += length;
  }
  return any;
}

std::string visibleBytes(std::string_view bytes, bool utf8) {
  std::string shown;
  shown.reserve(bytes.size());
  appendVisibleBytes(shown, bytes, utf8);
  return shown;
}

}  // namespace kelvoma
