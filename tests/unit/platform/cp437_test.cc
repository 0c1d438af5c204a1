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

}  // namespace
}  // namespace kelvoma::platform
