// Code page 437, the character set of the PC display: the glyph each byte
// value shows, as a Unicode character, and how it is written in the
// character set of a terminal or a printer: UTF-8, or a set that lacks most
// of the glyphs, where ASCII stand-ins take the place of line drawing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kelvoma::platform {

/// The character the PC display shows for `byte`. Bytes 1 to 31 and 127 are
/// glyphs (smileys, card suits, arrows, the house), not controls; byte 0 shows
/// as a blank.
char32_t cp437ToUnicode(std::uint8_t byte);

/// Appends the UTF-8 encoding of `character` (a Unicode scalar value).
void appendUtf8(std::string& out, char32_t character);

void appendCp437AsUtf8(std::string& out, std::uint8_t byte);

/// What stands in for `character` where a character set lacks it: '=' for
/// the double horizontal line, '-' for the single one, '|' for the
/// vertical lines, '+' for every corner, crossing and join, '#' for the
/// blocks and shades, a blank for the no-break space, '?' for the rest.
char asciiStandIn(char32_t character);

/// How each of the 256 byte values is written in one character set: its
/// code page 437 glyph, or its ASCII stand-in where the set lacks the
/// glyph. No entry holds a control character.
class GlyphTable {
 public:
  /// Appends `character` in the character set to `out` and says true, or
  /// says false (and leaves `out` alone) when the set lacks it.
  using Encoder = std::function<bool(std::string& out, char32_t character)>;

  explicit GlyphTable(const Encoder& encode);
  /// The table of a UTF-8 character set: every glyph as it is.
  static GlyphTable utf8();

  std::string_view operator[](std::uint8_t byte) const { return glyphs_[byte]; }
  void append(std::string& out, std::uint8_t byte) const { out += glyphs_[byte]; }

 private:
  std::array<std::string, 256> glyphs_;
};

/// Appends `bytes` as text for a terminal that only writes lines: the bell
/// (7), the tab (9), the line feed (10) and the carriage return (13) as
/// themselves, every other byte as its glyph.
void appendTerminalText(std::string& out, std::string_view bytes, const GlyphTable& glyphs);

/// Appends `bytes` as text for a printer: the tab (9), the line feed (10),
/// the form feed (12) and the carriage return (13) as themselves; the bell
/// (7) and the bytes that only move the screen's cursor (11, 28 to 31),
/// which show nothing, left out; every other byte as its glyph.
void appendPrinterText(std::string& out, std::string_view bytes, const GlyphTable& glyphs);

}  // namespace kelvoma::platform
