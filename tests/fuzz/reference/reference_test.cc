// The reference models against cases worked out by hand from the reading
// rules: the number rules of the count field, and the reader's byte rules,
// line ends and limits.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "reference/reference_number.h"
#include "reference/reference_reader.h"

namespace kelvoma::reference {
namespace {

using namespace std::string_literals;

// One field text and what parseNumber() must give for it.
struct NumberCase {
  std::string field;
  float value;
  int error;  ///< 0 when `value` is expected
};

std::vector<NumberCase> numberCases() {
  // The largest Single marks the rounding edge: 3.40282356E38 still rounds down to it, while
  // 3.4028236E38 lies past the midpoint to 2^128 and overflows.
  constexpr float kMax = std::numeric_limits<float>::max();
  // Several cases hang on where the number stops. In &18 the 8 is no octal digit, so the value is
  // 1; in 1E5E3 the second E ends the number at 1E5. In &H1, tab, % the tab ends the number, so
  // the mark is not seen. 2147483647& passes because the mark is checked before rounding, though
  // the Single returned is 2147483648.
  return {
      // Decimal form: signs, points, exponents.
      {"", 0, 0},
      {"3", 3, 0},
      {"-2", -2, 0},
      {"+7", 7, 0},
      {"2.5", 2.5f, 0},
      {".5", 0.5f, 0},
      {"1E2", 100, 0},
      {"1e2", 100, 0},
      {"1D2", 100, 0},
      {"1d-2", 0.01f, 0},
      {"25E-1", 2.5f, 0},
      {"1E", 1, 0},
      {"1E+", 1, 0},
      {"1.2.3", 1.2f, 0},
      {"1E5E3", 1e5f, 0},
      {"+-3", 0, 0},
      {".", 0, 0},
      {"-", 0, 0},
      {"A5", 0, 0},
      {"5A", 5, 0},
      {"16777217", 16777216, 0},  // rounded to the nearest Single
      // Tabs and LFs: skipped before the number and between its characters.
      {"\t\n5", 5, 0},
      {"1\t2", 12, 0},
      {"1\n2", 12, 0},
      {"-\t5", -5, 0},
      {"1.\n5", 1.5f, 0},
      {"1E\t2", 100, 0},
      {"1\r2", 1, 0},
      {"1 2", 1, 0},
      // Significant digits and magnitude.
      {"1000000000000000000000", 1e21f, 0},
      {"0.0000000000000000000001", 1e-22f, 0},
      {std::string(40, '0') + "7", 7, 0},
      {"3.4028235E38", kMax, 0},
      {"3.40282356E38", kMax, 0},
      {"3.4028236E38", 0, 6},
      {"-3.4028236E38", 0, 6},
      {"1E39", 0, 6},
      {"1" + std::string(39, '0'), 0, 6},
      {"1E308", 0, 6},
      {"1E309", 0, 6},
      {"1E99999999999999999999", 0, 6},
      {"0E99999", 0, 0},
      {"1E-46", 0, 0},
      {"1E-400", 0, 0},
      {"1E-99999999999999999999", 0, 0},
      // Based forms.
      {"&H10", 16, 0},
      {"&h1f", 31, 0},
      {"&HFFFF", -1, 0},
      {"&H8000", -32768, 0},
      {"&H7FFF", 32767, 0},
      {"&H10000", 65536, 0},
      {"&HFFFFFFFF", -1, 0},
      {"&H80000000", -2147483648.0f, 0},
      {"&H00000000000010", 16, 0},
      {"&H100000000", 0, 6},
      {"&O17", 15, 0},
      {"&o17", 15, 0},
      {"&17", 15, 0},
      {"&18", 1, 0},
      {"&8", 0, 0},
      {"&O8", 0, 0},
      {"&", 0, 0},
      {"&H", 0, 0},
      {"&HG", 0, 0},
      {"\t\n&H10", 16, 0},
      {"&\tH10", 0, 0},
      {"&H1\t0", 1, 0},
      {"-&H10", 0, 0},
      // Type marks.
      {"5!", 5, 0},
      {"1.5#", 1.5f, 0},
      {"5%", 5, 0},
      {"1%5", 1, 0},
      {"32767%", 32767, 0},
      {"32768%", 0, 13},
      {"-32768%", -32768, 0},
      {"-32769%", 0, 13},
      {"5.0%", 0, 13},
      {"5E0%", 0, 13},
      {"5\t%", 5, 0},
      {"5.5\n%", 0, 13},
      {"%", 0, 0},
      {"E%", 0, 13},
      {"5&", 5, 0},
      {"2147483647&", 2147483648.0f, 0},
      {"2147483648&", 0, 13},
      {"-2147483648&", -2147483648.0f, 0},
      {"2.5&", 0, 13},
      {"1E39%", 0, 6},
      {"&H8000%", -32768, 0},
      {"&HFFFFFFFF%", -1, 0},
      {"&H10000%", 0, 13},
      {"&H10000&", 65536, 0},
      {"&H1\t%", 1, 0},
  };
}

TEST(ReferenceNumber, HandWorkedCases) {
  for (const NumberCase& c : numberCases()) {
    NumberResult result = parseNumber(c.field);
    EXPECT_EQ(result.error, c.error) << shown(c.field);
    // The value is compared just for cases that expect none of the errors; next to an error the
    // table's 0 is a filler.
    if (c.error == 0) {
      EXPECT_EQ(result.value, c.value) << shown(c.field);
    }
  }
}

TEST(ReferenceNumber, OutcomeCodesTellZeroesAlikeAndErrorsApart) {
  // The bits of -0 and 0 differ in the sign, so this holds only because outcomeOfValue() maps both
  // to 0.
  EXPECT_EQ(outcomeCode(parseNumber("-0")), outcomeCode(parseNumber("0")));
  EXPECT_EQ(outcomeCode(parseNumber("1E39")), outcomeOfError(6));
  EXPECT_NE(outcomeCode(parseNumber("1")), outcomeCode(parseNumber("-1")));
}

// A whole file and the trace expected from it. When countError is not 0 the reading stops at the
// count, and count, lines and error are not looked at.
struct ReaderCase {
  std::string name;
  std::string file;
  int countError;  ///< 0 when the count is read
  float count;
  // The lines read before the error, without their line ends.
  std::vector<std::string> lines;
  int error;  ///< the error of the last readLine: 62 at the end, or 5
};

std::vector<ReaderCase> readerCases() {
  // Exactly kMaxValue bytes: one more must fail with 5, while NULs added to it must not.
  const std::string longest(32766, 'a');
  // Literals with a NUL inside carry the s suffix, or the text would be cut there, and those with
  // a digit or a letter from A to F after \x1a are split, or it would be read as part of the
  // escape. In "3\n12.SCR" the LF is passed over and S stops the number, giving 312. In blank NUL
  // blank 5 the NUL starts a field that stays empty, the second blank ends it, and so the count is
  // 0 and 5 is the first line.
  return {
      {"count, CR LF", "3\r\nA\r\nB\r\nD\r\n", 0, 3, {"A", "B", "D"}, 62},
      {"count, blank and a word", "3 word\r\nX\r\n", 0, 3, {"word", "X"}, 62},
      {"count, blanks, CR LF", "3   \r\nX\r\n", 0, 3, {"X"}, 62},
      {"count, blanks, comma", "3  ,X\r\n", 0, 3, {"X"}, 62},
      {"count, NUL after the blank", "3 \0X"s, 0, 3, {"X"}, 62},
      {"count, tab and a word", "3\tword\r\nX\r\n", 0, 3, {"X"}, 62},
      {"tab joins digits", "1\t2\r\nX", 0, 12, {"X"}, 62},
      {"count and a comma", "3,\r\nX\r\n", 0, 3, {"", "X"}, 62},
      {"comma and the rest", "3,rest\r\n", 0, 3, {"rest"}, 62},
      {"empty first line", "\r\nX", 0, 0, {"X"}, 62},
      {"first line starts with a comma", ",X\r\n", 0, 0, {"X"}, 62},
      {"first line a word", "ABC\r\nX", 0, 0, {"X"}, 62},
      {"blanks, NUL, blank", " \0 5\r\n"s, 0, 0, {"5"}, 62},
      {"NUL alone", "\0"s, 0, 0, {}, 62},
      {"empty file", "", 62, 0, {}, 0},
      {"blanks only", "   ", 62, 0, {}, 0},
      {"end mark first",
       "\x1a"
       "3\r\n",
       62,
       0,
       {},
       0},
      {"blanks and an end mark",
       "  \x1a"
       "3\r\n",
       62,
       0,
       {},
       0},
      {"count overflows", "1E39\r\nX\r\n", 6, 0, {}, 0},
      {"count's mark mismatches", "5.5%\r\nX\r\n", 13, 0, {}, 0},
      {"LF joins the next line's digits", "3\n12.SCR\r\nX", 0, 312, {"X"}, 62},
      {"LF ends nothing", "3\nA\nB", 0, 3, {}, 62},
      {"CR after LF dropped in the field", "3\n\r5 \r\nX", 0, 35, {"X"}, 62},
      {"second CR ends the field", "3\n\r\r\nX", 0, 3, {"X"}, 62},
      {"CR alone ends lines", "2\rA\rB\r", 0, 2, {"A", "B"}, 62},
      {"last line without a line end", "1\r\nlast", 0, 1, {"last"}, 62},
      {"end mark after the last line",
       "1\r\nA\r\n\x1a"
       "B\r\n",
       0,
       1,
       {"A"},
       62},
      {"end mark inside a line",
       "1\r\nA\x1a"
       "B\r\n",
       0,
       1,
       {"A"},
       62},
      {"end mark after a CR", "1\r\nA\r\x1a\nB", 0, 1, {"A"}, 62},
      {"empty last line", "1\r\nA\r\n\r\n", 0, 1, {"A", ""}, 62},
      {"NUL in a line", "1\r\nA\0B\r\n"s, 0, 1, {"AB"}, 62},
      {"LF in a line", "1\r\na\nb\r\n", 0, 1, {"a\nb"}, 62},
      {"LFs in a row", "1\r\na\n\n\nb\r\n", 0, 1, {"a\n\n\nb"}, 62},
      {"LF CR stays in the line", "1\r\na\n\rb\r\n", 0, 1, {"a\n\rb"}, 62},
      {"LF CR CR", "1\r\na\n\r\rb", 0, 1, {"a\n\r", "b"}, 62},
      {"LF CR LF", "1\r\na\n\r\nb\r", 0, 1, {"a\n\r\nb"}, 62},
      {"LF NUL CR: the CR ends", "1\r\na\n\0\rb"s, 0, 1, {"a\n", "b"}, 62},
      {"CR NUL LF: the LF starts a line", "1\r\na\r\0\nb"s, 0, 1, {"a", "\nb"}, 62},
      {"CR CR LF", "1\r\nA\r\r\nB", 0, 1, {"A", "", "B"}, 62},
      {"LF at the very end", "1\r\na\n", 0, 1, {"a\n"}, 62},
      {"longest line", "1\r\n" + longest + "\r\nB", 0, 1, {longest, "B"}, 62},
      {"longest line at the end", "1\r\n" + longest, 0, 1, {longest}, 62},
      {"line one byte too long", "1\r\n" + longest + "a\r\nB", 0, 1, {}, 5},
      {"NULs do not count", "1\r\n" + longest + "\0\0"s + "\r\n", 0, 1, {longest}, 62},
      {"LF CR count", "1\r\n" + std::string(32765, 'a') + "\n\r\r\n", 0, 1, {}, 5},
      {"longest field", std::string(32766, '0') + "\r\nX", 0, 0, {"X"}, 62},
      {"field one byte too long", std::string(32767, '0') + "\r\nX", 5, 0, {}, 0},
      {"dropped CR does not count", std::string(32765, '0') + "\n\r\r\nX", 0, 0, {"X"}, 62},
  };
}

// Builds the expected trace from the table and compares whole traces, so the end flags and the
// final error are checked along with the lines.
TEST(ReferenceReader, HandWorkedCases) {
  for (const ReaderCase& c : readerCases()) {
    // Puts the case's name into a failure message, since the comparison below reports just the
    // difference.
    SCOPED_TRACE(c.name);
    ListTrace expected;
    expected.countRead = c.countError == 0;
    if (expected.countRead) {
      expected.countBits = static_cast<std::uint32_t>(outcomeOfValue(c.count));
      expected.lines = c.lines;
      // No line that was read can have had the end before it, hence false for each.
      expected.endBefore.assign(c.lines.size(), false);
      // The flag before the failing read. It is true for 62, where nothing was left, and false for
      // 5, where an overlong line was still waiting.
      expected.endBefore.push_back(c.error == 62);
      expected.error = c.error;
    } else {
      // Lines, flags and count bits stay at their defaults, as referenceTrace() returns right
      // after a failed count.
      expected.error = c.countError;
    }
    EXPECT_EQ(describeDifference(referenceTrace(c.file), expected), "");
  }
}

TEST(ReferenceReader, EndOfFileMovesNothingAndTheEndStays) {
  // The literal is split so that B is not taken as a third hex digit of the escape.
  ReferenceReader reader(
      "1\r\nA\x1a"
      "B");
  EXPECT_FALSE(reader.readNumber().error);
  // Asked twice on purpose: if the question moved the position, the line read next would not be
  // "A".
  EXPECT_FALSE(reader.endOfFile());
  EXPECT_FALSE(reader.endOfFile());
  EXPECT_EQ(reader.readLine().value, "A");
  // The B behind the end mark is still in the bytes given, but the constructor has cut it off, so
  // the end comes right after A.
  EXPECT_TRUE(reader.endOfFile());
  EXPECT_EQ(reader.readLine().error, 62);
  // A second failing read must give 62 again, which holds because next() does not move at the end.
  EXPECT_EQ(reader.readLine().error, 62);
  EXPECT_TRUE(reader.endOfFile());
}

}  // namespace
}  // namespace kelvoma::reference
