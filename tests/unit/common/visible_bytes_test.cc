// The one notation in which both programs show outside bytes.
#include "common/visible_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvoma {
namespace {

TEST(VisibleBytesTest, ControlsByNameOtherBytesByValueCharactersAsTheyAre) {
  const struct {
    std::string bytes;
    bool utf8;
    std::string shown;
  } kCases[] = {
      {"SCREENS\\NOON.SCR <a>", false, "SCREENS\\NOON.SCR <a>"},
      {std::string("a\0b", 3), false, "a<NUL>b"},
      {"\x1b]0;t\x07\t\r\n\x1a\x1f\x7f", true, "<ESC>]0;t<BEL><TAB><CR><LF><SUB><US><DEL>"},
      // C1 bytes, and C1 characters in UTF-8, whatever the character set.
      {"\x80\x9b\x9f", true, "<80><9B><9F>"},
      {"\xc2\x9b\xc2\x80\xc2\x9f", true, "<C2><9B><C2><80><C2><9F>"},
      {"\xc2\x9b", false, "<C2><9B>"},
      // UTF-8 characters stay as they are on a UTF-8 terminal only.
      {"caf\xc3\xa9 \xc2\xa0 \xe2\x95\x90 \xf0\x9f\x98\x80", true,
       "caf\xc3\xa9 \xc2\xa0 \xe2\x95\x90 \xf0\x9f\x98\x80"},
      {"caf\xc3\xa9", false, "caf<C3><A9>"},
      {"\xa0\xff", false, "<A0><FF>"},
      // Ill-formed UTF-8, byte by byte: a lone lead byte at the end or before
      // another lead, a stray continuation, overlong forms, a surrogate,
      // past U+10FFFF, a truncated sequence.
      {"end\xc2", true, "end<C2>"},
      {"\xc2\xc2\x9b", true, "<C2><C2><9B>"},
      {"\xa9x", true, "<A9>x"},
      {"\xc0\x9b\xc1\xbf\xe0\x80\x9b", true, "<C0><9B><C1><BF><E0><80><9B>"},
      {"\xed\xa0\x80", true, "<ED><A0><80>"},
      {"\xf4\x90\x80\x80", true, "<F4><90><80><80>"},
      {"\xe2\x95", true, "<E2><95>"},
      {"\xe2\x95x", true, "<E2><95>x"},
  };
  for (const auto& c : kCases) EXPECT_EQ(visibleBytes(c.bytes, c.utf8), c.shown) << c.shown;
}

// Whatever two bytes are shown, no C0 byte, no DEL and no C1 character comes
// out, and outside UTF-8 nothing but ASCII.
TEST(VisibleBytesTest, NoPairOfBytesComesOutAsAControl) {
  for (bool utf8 : {false, true}) {
    for (int first = 0; first < 256; ++first) {
      for (int second = 0; second < 256; ++second) {
        const std::string bytes = {static_cast<char>(first), static_cast<char>(second)};
        const std::string shown = visibleBytes(bytes, utf8);
        for (std::size_t i = 0; i < shown.size(); ++i) {
          const auto byte = static_cast<unsigned char>(shown[i]);
          ASSERT_TRUE(byte >= 0x20 && byte != 0x7f) << first << " " << second;
          ASSERT_TRUE(utf8 || byte < 0x80) << first << " " << second;
          const bool c1 = byte == 0xc2 && i + 1 < shown.size() &&
                          static_cast<unsigned char>(shown[i + 1]) <= 0x9f;
          ASSERT_FALSE(c1) << first << " " << second;
        }
      }
    }
  }
}

TEST(VisibleBytesTest, Utf8TextIsWellFormedThroughout) {
  const struct {
    std::string bytes;
    bool utf8;
  } cases[] = {
      {"plain", false},           {"caf\xc3\xa9", true},      {"\xe2\x94\x80", true},
      {"caf\x82", false},         {"caf\xc3\xa9\x82", false}, {"\xc0\xaf", false},  // overlong
      {"\xed\xa0\x80", false},                                                      // a surrogate
      {"\xf0\x9f\x98\x80", true}, {"\xcd\x82", false},  // a combining mark: code page 437's "═é"
                                                        // more likely
  };
  for (const auto& c : cases)
    EXPECT_EQ(isUtf8Text(c.bytes), c.utf8) << visibleBytes(c.bytes, false);
}

}  // namespace
}  // namespace kelvoma
