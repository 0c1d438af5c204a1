// The display of a terminal that cannot place its cursor: drawing on the
// grid sends nothing, and plain text goes out in the terminal's glyphs, one
// write per flush, with no byte a terminal would take as a command.
#include "platform/posix/plain_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvoma::platform {
namespace {

// Puts a recording writer in the terminal's place and keeps each write as its own string, so the
// tests can count writes as well as compare bytes. Text enters through writePlain, is turned into
// glyphs by the table given to the display, and reaches the recorder at flush or handOver.
struct Recorder : TerminalWriter {
  void write(std::string_view bytes) override { writes.emplace_back(bytes); }
  std::vector<std::string> writes;
};

// The span borrows the text, which must outlive it; the size is passed on, so a zero byte does not
// end it.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool asciiOnly(std::string& out, char32_t character) {
  if (character >= 0x80) return false;
  out += static_cast<char>(character);
  return true;
}

TEST(PlainDisplayTest, TheGridIsNeverDrawnNorTheCursorAsked) {
  Recorder terminal;
  PlainDisplay display(terminal, GlyphTable::utf8());
  display.begin(80, 25);
  display.blankRows(1, 25, 0x07);
  display.putText(1, 1, bytesOf("abc"), 0x05);
  display.scrollViewport(0x07);
  display.placeCursor(3, 4);
  display.flush();
  display.handOver(3, 4);
  EXPECT_EQ(display.takeBack(), std::nullopt);
  display.restore(3, 4);
  // Checked after flush and handOver, so drawing merely held back would show too.
  EXPECT_TRUE(terminal.writes.empty());
}

TEST(PlainDisplayTest, TextGoesOutInTheTerminalsGlyphsAtEachFlush) {
  const struct {
    const char* name;
    bool utf8;
    std::string text, sent;
  } cases[] = {
      {"the rule in UTF-8", true, "\xcd\xcd\r\n", "\u2550\u2550\r\n"},
      {"the rule in ASCII", false, "\xcd\xcd\r\n", "==\r\n"},
      {"bell and tab as themselves", true, "a\a\tb", "a\a\tb"},
      {"an escape sequence from a list", true, "\x1b[2J\x9b", "\u2190[2J\u00a2"},
      {"the same in ASCII", false, "\x1b[2J\x9b", "?[2J?"},
      {"other controls as glyphs", true, "\x08\x0b\x0c\x7f", "\u25d8\u2642\u2640\u2302"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder terminal;
    PlainDisplay display(terminal, c.utf8 ? GlyphTable::utf8() : GlyphTable(asciiOnly));
    display.writePlain(bytesOf(c.text));
    EXPECT_TRUE(terminal.writes.empty());  // gathered until the flush
    display.flush();
    // Stops this case here, since writes[0] below needs an element.
    ASSERT_EQ(terminal.writes.size(), 1u);
    EXPECT_EQ(terminal.writes[0], c.sent);
  }
}

TEST(PlainDisplayTest, NoByteReachesTheTerminalAsAnEscape) {
  std::string all;
  // An int counter can reach 256 and end the loop; an unsigned char would wrap to 0.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (bool utf8 : {true, false}) {
    Recorder terminal;
    PlainDisplay display(terminal, utf8 ? GlyphTable::utf8() : GlyphTable(asciiOnly));
    display.writePlain(bytesOf(all));
    display.bell();
    display.handOver(1, 1);  // sends what is pending
    ASSERT_EQ(terminal.writes.size(), 1u);
    for (char c : terminal.writes[0]) {
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_TRUE(byte >= 0x20 || byte == 7 || byte == 9 || byte == 10 || byte == 13)
          << int{byte} << (utf8 ? " in UTF-8" : " in ASCII");
      // In UTF-8, bytes from 0x80 up are parts of multibyte glyphs; in ASCII none may appear.
      EXPECT_FALSE(byte == 0x7f || (utf8 ? false : byte >= 0x80)) << int{byte};
    }
  }
}

}  // namespace
}  // namespace kelvoma::platform
