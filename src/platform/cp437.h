// Code page 437, the character set of the PC display: the glyph each byte
// value shows, as a Unicode character, and its UTF-8 form for a terminal that
// draws UTF-8.
#pragma once

#include <cstdint>
#include <string>

namespace kelvoma::platform {

/// The character the PC display shows for `byte`. Bytes 1 to 31 and 127 are
/// glyphs (smileys, card suits, arrows, the house), not controls; byte 0 shows
/// as a blank.
char32_t cp437ToUnicode(std::uint8_t byte);

/// Appends the UTF-8 encoding of `character` (a Unicode scalar value).
void appendUtf8(std::string& out, char32_t character);

void appendCp437AsUtf8(std::string& out, std::uint8_t byte);

}  // namespace kelvoma::platform
