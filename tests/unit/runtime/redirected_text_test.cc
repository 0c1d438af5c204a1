// The redirected form of the console's text on its own: the bytes that go
// out, the 8-bit output column, and where plain lines go.
#include "runtime/redirected_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_platform.h"

namespace kelvoma {
namespace {

using testing::FakePlatform;

TEST(RedirectedTextTest, BytesAndTheColumnTheyLeave) {
  const struct {
    const char* name;
    std::string text;
    std::string bytes;
    // The count starts at 1 and is kept modulo 256: 255 bytes take it from 1 to 256, held as 0,
    // and one more byte takes it to 1.
    int column;  // the 8-bit count afterwards
  } cases[] = {
      {"13 and 10 go out as 13 10 and start column 1", "ab\rc\nde", "ab\r\nc\r\nde", 3},
      {"0 is dropped and does not count", std::string("a\0b", 3), "ab", 3},
      {"other controls count as one column", "\a\b\x1b\x1c\xcd", "\a\b\x1b\x1c\xcd", 6},
      {"11 and 12 go out and start column 1",
       "abc\x0b"
       "d\x0c",
       "abc\x0b"
       "d\x0c",
       1},
      {"a tab goes to the next stop", "a\t", "a\t", 9},
      {"a tab on a stop goes to the next", "12345678\t", "12345678\t", 17},
      {"255 bytes leave 0, which stands for 256", std::string(255, 'y'), std::string(255, 'y'), 0},
      {"a tab at column 256 goes to 257, which the count holds as 1", std::string(255, 'y') + "\t",
       std::string(255, 'y') + "\t", 1},
      {"256 bytes leave column 1", std::string(256, 'y'), std::string(256, 'y'), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform system(80, 25);
    // This echo is built for a redirected output and is never toggled, so it stays silent. The
    // last argument of the text below, false here, sends the bytes to standard output; the
    // plain-lines test passes true.
    PrintEcho echo(false, system.display, system.printer);
    RedirectedText text(system.output, system.display, echo, false);
    text.write(c.text);
    EXPECT_EQ(system.output.bytes, c.bytes);
    EXPECT_EQ(text.outputColumn(), c.column);
    // column() turns the held 0 back into 256, so a caller comparing it with a line width sees a
    // full line and not a position before column 1.
    EXPECT_EQ(text.column(), c.column == 0 ? 256 : c.column);
    EXPECT_EQ(system.display.plain, "");
  }
}

TEST(RedirectedTextTest, PlainLinesGoToTheTerminalAndTheEchoNotToStandardOutput) {
  FakePlatform system(80, 25);
  PrintEcho echo(true, system.display, system.printer);
  // The echo starts off, so without this toggle the printer would get nothing and the comparison
  // with the terminal's bytes would fail.
  echo.toggle();
  RedirectedText text(system.output, system.display, echo, true);
  text.write("ab\n");
  text.write("c");
  // newLine() sends the same 13 10 that the "\n" inside a text becomes, and it too brings the
  // count back to 1.
  text.newLine();
  EXPECT_EQ(system.display.plain, "ab\r\nc\r\n");
  EXPECT_EQ(system.printer.bytes, "ab\r\nc\r\n");
  EXPECT_EQ(system.output.bytes, "");
  EXPECT_EQ(text.outputColumn(), 1);
}

}  // namespace
}  // namespace kelvoma
