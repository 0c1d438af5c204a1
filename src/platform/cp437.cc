#include "cp437.h"

#include <array>

#include "common/cp437_table.h"

namespace kelvoma::platform {

char32_t cp437ToUnicode(std::uint8_t byte) { return cp437::toUnicode(byte); }

void appendUtf8(std::string& out, char32_t character) { cp437::appendUtf8(out, character); }

void appendCp437AsUtf8(std::string& out, std::uint8_t byte) {
  appendUtf8(out, cp437ToUnicode(byte));
}

char asciiStandIn(char32_t character) {
  // Exact matches come first because the ranges below would catch the lines too: U+2550 would
  // become '+' instead of '='.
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
  if (character >= U'\u2500' && character <= U'\u257F') return '+';  // corners and joins
  if (character >= U'\u2580' && character <= U'\u259F') return '#';  // blocks and shades
  return '?';
}

namespace {

/// True when `bytes` would reach a terminal as a control character.
bool holdsControl(std::string_view bytes) {
  for (char c : bytes) {
    // Where char is signed, bytes from 0x80 up would be negative without this cast and count as
    // controls.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

}  // namespace

GlyphTable::GlyphTable(const Encoder& encode) {
  // An int counter, since an 8-bit one would wrap from 255 to 0 and never end the loop.
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t character = cp437ToUnicode(static_cast<std::uint8_t>(byte));
    std::string& glyph = glyphs_[byte];
    if (character < 0x80) {
      glyph = static_cast<char>(character);  // ASCII is the same in every set in use
    } else if (!encode(glyph, character) || glyph.empty() || holdsControl(glyph)) {
      // Assignment, not appending, so rejected encoder output is replaced.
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
    // Tested before the lookup, as the table holds a glyph for these values too: a line feed would
    // print a symbol.
    if (byte == 7 || byte == 9 || byte == 10 || byte == 13)
      out += c;
    else
      glyphs.append(out, byte);
  }
}

void appendPrinterText(std::string& out, std::string_view bytes, const GlyphTable& glyphs) {
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    // Unlike on the terminal, byte 12 passes through here.
    if (byte == 9 || byte == 10 || byte == 12 || byte == 13)
      out += c;
    else if (byte != 7 && byte != 11 && !(byte >= 28 && byte <= 31))
      glyphs.append(out, byte);
  }
}

}  // namespace kelvoma::platform
