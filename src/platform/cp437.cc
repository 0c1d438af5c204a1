/*
 * Converts code page 437 bytes into what a terminal or printer can show. cp437ToUnicode gives each
 * byte a character, and a GlyphTable encodes all 256 of them once, at construction, falling back
 * to asciiStandIn where the output's character set has no usable form. appendTerminalText and
 * appendPrinterText then go through text byte by byte, choosing between passing a control byte on
 * and appending its glyph from the table.
 */
#include "cp437.h"

#include <array>

namespace kelvoma::platform {
namespace {

// Bytes 0 to 31: the PC display shows a glyph for each control value.
constexpr std::array<char32_t, 32> kBelowBlank = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
};

// Bytes 128 to 255: accented letters, currency, box drawing, blocks, Greek
// letters and mathematical signs.
constexpr std::array<char32_t, 128> kUpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

}  // namespace

// Bytes 32 to 126 equal their ASCII codes, so only the two ends need tables; 127 falls between
// them and is handled alone, which keeps the last index within 0 to 127.
char32_t cp437ToUnicode(std::uint8_t byte) {
  if (byte < 32) return kBelowBlank[byte];
  if (byte < 127) return byte;
  if (byte == 127) return U'\u2302';  // the house
  return kUpperHalf[byte - 128];
}

// The lead byte carries the top bits and each following byte six more: U+00E9 becomes C3 A9, and
// U+2550 becomes E2 95 90.
void appendUtf8(std::string& out, char32_t character) {
  auto c = static_cast<std::uint32_t>(character);
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void appendCp437AsUtf8(std::string& out, std::uint8_t byte) {
  appendUtf8(out, cp437ToUnicode(byte));
}

// Gives one printable ASCII character for any input, so a table entry built from it is never empty
// or a control character. Accented letters, for example, become '?'.
char asciiStandIn(char32_t character) {
  switch (character) {
    case U'\u2550':  // double horizontal
      return '=';
    case U'\u2500':  // single horizontal
      return '-';
    case U'\u2502':  // single vertical
    case U'\u2551':  // double vertical
      return '|';
    case U'\u00A0':  // no-break space
      return ' ';
    case U'\u25A0':  // black square
      return '#';
    default:
      break;
  }
  // The straight lines were already answered by the switch; this range test would otherwise turn
  // them into '+' as well.
  if (character >= U'\u2500' && character <= U'\u257F') return '+';  // corners and joins
  if (character >= U'\u2580' && character <= U'\u259F') return '#';  // blocks and shades
  return '?';
}

namespace {

/// True when `bytes` would reach a terminal as a control character.
bool holdsControl(std::string_view bytes) {
  for (char c : bytes) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could be negative and count
    // as controls.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

}  // namespace

GlyphTable::GlyphTable(const Encoder& encode) {
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t character = cp437ToUnicode(static_cast<std::uint8_t>(byte));
    std::string& glyph = glyphs_[byte];
    if (character < 0x80) {
      glyph = static_cast<char>(character);  // ASCII is the same in every set in use
    } else if (!encode(glyph, character) || glyph.empty() || holdsControl(glyph)) {
      glyph = asciiStandIn(character);
    }
  }
}

GlyphTable GlyphTable::utf8() {
  return GlyphTable([](std::string& out, char32_t character) {
    appendUtf8(out, character);
    return true;
  });
}

void appendTerminalText(std::string& out, std::string_view bytes, const GlyphTable& glyphs) {
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == 7 || byte == 9 || byte == 10 || byte == 13)
      out += c;
    else
      glyphs.append(out, byte);
  }
}

void appendPrinterText(std::string& out, std::string_view bytes, const GlyphTable& glyphs) {
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    // Differs from the terminal rule in that a form feed passes through, while the bell, byte 11
    // and bytes 28 to 31 are left out altogether, neither sent nor drawn.
    if (byte == 9 || byte == 10 || byte == 12 || byte == 13)
      out += c;
    else if (byte != 7 && byte != 11 && !(byte >= 28 && byte <= 31))
      glyphs.append(out, byte);
  }
}

}  // namespace kelvoma::platform
