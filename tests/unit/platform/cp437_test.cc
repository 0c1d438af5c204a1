#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kelvoma::platform {
namespace {

TEST(Cp437Test, BytesShowTheirPcGlyphs) {
  const struct {
    int byte;
    char32_t glyph;
  } cases[] = {
      {0, U' '},        {1, U'\u263A'},   {2, U'\u263B'},   {3, U'\u2665'},   {7, U'\u2022'},
      {8, U'\u25D8'},   {10, U'\u25D9'},  {13, U'\u266A'},  {27, U'\u2190'},  {31, U'\u25BC'},
      {32, U' '},       {65, U'A'},       {126, U'~'},      {127, U'\u2302'}, {128, U'\u00C7'},
      {155, U'\u00A2'}, {158, U'\u20A7'}, {159, U'\u0192'}, {176, U'\u2591'}, {179, U'\u2502'},
      {196, U'\u2500'}, {201, U'\u2554'}, {205, U'\u2550'}, {219, U'\u2588'}, {224, U'\u03B1'},
      {225, U'\u00DF'}, {227, U'\u03C0'}, {249, U'\u2219'}, {250, U'\u00B7'}, {251, U'\u221A'},
      {254, U'\u25A0'}, {255, U'\u00A0'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437ToUnicode(static_cast<std::uint8_t>(c.byte)), c.glyph) << "byte " << c.byte;
  }
}

// No byte may reach a terminal as a control character, and no two bytes
// (other than the two blanks, 0 and 32) may look alike.
TEST(Cp437Test, EveryByteIsADistinctPrintableCharacter) {
  std::set<char32_t> seen;
  for (int byte = 1; byte < 256; ++byte) {
    const char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(byte));
    EXPECT_GE(glyph, U' ') << "byte " << byte;
    EXPECT_FALSE(glyph >= 0x7F && glyph < 0xA0) << "byte " << byte;
    EXPECT_TRUE(seen.insert(glyph).second) << "byte " << byte;
  }
}

TEST(Cp437Test, Utf8EncodingAtEachLength) {
  const struct {
    char32_t character;
    std::string bytes;
  } cases[] = {
      {U'A', "A"},
      {U'\u007F', "\x7F"},
      {U'\u0080', "\xC2\x80"},
      {U'\u00E9', "\xC3\xA9"},
      {U'\u07FF', "\xDF\xBF"},
      {U'\u0800', "\xE0\xA0\x80"},
      {U'\u2550', "\xE2\x95\x90"},
      {U'\uFFFD', "\xEF\xBF\xBD"},
      {U'\U00010000', "\xF0\x90\x80\x80"},
      {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    std::string out;
    appendUtf8(out, c.character);
    EXPECT_EQ(out, c.bytes) << "U+" << std::hex << static_cast<std::uint32_t>(c.character);
  }
}

TEST(Cp437Test, AppendsGlyphAsUtf8) {
  std::string out = "x";
  appendCp437AsUtf8(out, 205);
  appendCp437AsUtf8(out, 1);
  appendCp437AsUtf8(out, 'z');
  EXPECT_EQ(out, "x\xE2\x95\x90\xE2\x98\xBAz");
}

/// Character sets as an encoder sees them: ASCII, Latin-1 (one byte for
/// each of U+0000 to U+00FF), and a broken one that writes controls.
bool asciiOnly(std::string& out, char32_t c) {
  if (c >= 0x80) return false;
  out += static_cast<char>(c);
  return true;
}
bool latin1(std::string& out, char32_t c) {
  if (c > 0xFF) return false;
  out += static_cast<char>(c);
  return true;
}
bool writesControls(std::string& out, char32_t) {
  out += "\x1b[2J";
  return true;
}

TEST(GlyphTableTest, UsesTheSetsOwnCharactersAndStandsInForTheRest) {
  const GlyphTable ascii(asciiOnly), western(latin1), broken(writesControls);
  const GlyphTable utf8 = GlyphTable::utf8();
  const struct {
    int byte;
    std::string ascii, latin1, utf8;
  } cases[] = {
      {'A', "A", "A", "A"},         {0, " ", " ", " "},
      {205, "=", "=", "\u2550"},  // the rule line
      {196, "-", "-", "\u2500"},    {179, "|", "|", "\u2502"},
      {186, "|", "|", "\u2551"},    {201, "+", "+", "\u2554"},
      {197, "+", "+", "\u253C"},    {213, "+", "+", "\u2552"},
      {176, "#", "#", "\u2591"},    {219, "#", "#", "\u2588"},
      {254, "#", "#", "\u25A0"},    {255, " ", "\xA0", "\u00A0"},
      {130, "?", "\xE9", "\u00E9"},  // é
      {156, "?", "\xA3", "\u00A3"},  // £
      {1, "?", "?", "\u263A"},      {27, "?", "?", "\u2190"},
      {127, "?", "?", "\u2302"},
  };
  for (const auto& c : cases) {
    const auto byte = static_cast<std::uint8_t>(c.byte);
    EXPECT_EQ(ascii[byte], c.ascii) << "byte " << c.byte;
    EXPECT_EQ(western[byte], c.latin1) << "byte " << c.byte;
    EXPECT_EQ(utf8[byte], c.utf8) << "byte " << c.byte;
    // A set that answers with control characters is taken to lack the glyph.
    EXPECT_EQ(broken[byte], c.ascii) << "byte " << c.byte;
  }
}

// Whatever the set, every byte is written as something, and never as a
// control character.
TEST(GlyphTableTest, EveryEntryIsPrintable) {
  for (const GlyphTable& table : {GlyphTable(asciiOnly), GlyphTable(latin1),
                                  GlyphTable(writesControls), GlyphTable::utf8()}) {
    for (int byte = 0; byte < 256; ++byte) {
      const std::string_view glyph = table[static_cast<std::uint8_t>(byte)];
      ASSERT_FALSE(glyph.empty()) << "byte " << byte;
      for (char c : glyph) {
        const auto b = static_cast<unsigned char>(c);
        EXPECT_FALSE(b < 0x20 || b == 0x7F) << "byte " << byte;
      }
    }
  }
}

TEST(GlyphTableTest, Utf8TableMatchesTheUtf8Encoding) {
  const GlyphTable utf8 = GlyphTable::utf8();
  for (int byte = 0; byte < 256; ++byte) {
    std::string expected;
    appendCp437AsUtf8(expected, static_cast<std::uint8_t>(byte));
    EXPECT_EQ(utf8[static_cast<std::uint8_t>(byte)], expected) << "byte " << byte;
  }
}

// What a terminal that only writes lines and what a printer get: line ends
// and tabs lay the text out; what only moved the screen's cursor or rang
// its bell shows nothing on paper; every other byte is its glyph.
TEST(GlyphTableTest, TextForATerminalAndForAPrinter) {
  const GlyphTable utf8 = GlyphTable::utf8();
  const struct {
    const char* name;
    std::string bytes, terminal, printer;
  } cases[] = {
      {"a line of the report", "\xcd\xcd\r\n", "\u2550\u2550\r\n", "\u2550\u2550\r\n"},
      {"a tab and a line feed", "a\tb\n", "a\tb\n", "a\tb\n"},
      {"the bell", "a\ab", "a\ab", "ab"},
      {"a form feed", "a\x0c", "a\u2640", "a\x0c"},
      {"cursor moves", "\x0b\x1c\x1d\x1e\x1f", "\u2642\u221f\u2194\u25b2\u25bc", ""},
      {"an escape and a backspace", "\x1b[1m\x08", "\u2190[1m\u25d8", "\u2190[1m\u25d8"},
      {"byte 0", std::string(1, '\0'), " ", " "},
  };
  for (const auto& c : cases) {
    std::string terminal, printer;
    appendTerminalText(terminal, c.bytes, utf8);
    appendPrinterText(printer, c.bytes, utf8);
    EXPECT_EQ(terminal, c.terminal) << c.name;
    EXPECT_EQ(printer, c.printer) << c.name;
  }
}

}  // namespace
}  // namespace kelvoma::platform
