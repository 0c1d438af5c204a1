// The count field: where its text ends in the list file and what it leaves
// unread, at every block size; and the number rules, from the field text to
// a Single: decimal numbers with E and D exponents, the based forms, the type
// marks, the eighteen significant digits, overflow and rounding through a
// double.
#include "picker/count_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "picker/list_channel.h"
#include "runtime/errors.h"
#include "support/error_of.h"
#include "support/fake_platform.h"

namespace kelvoma {
namespace {

std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values) text.push_back(static_cast<char>(value));
  return text;
}

/// The count, then the lines up to the end, or the error that ends them.
struct CountReading {
  float count = 0;
  std::vector<std::string> lines;
  int error = 0;
};

CountReading readCountAndLines(const std::string& list, std::size_t blockSize) {
  testing::FakeFiles files;
  files.contents["kelvoma.cfg"] = list;
  files.blockSize = blockSize;
  ListChannelTable channels(files);
  channels.openForInput("kelvoma.cfg", 1);
  ListChannel& channel = channels.channel(1);
  CountReading reading;
  try {
    reading.count = readCountField(channel);
    while (!channel.endOfFile()) reading.lines.emplace_back(channel.readLine());
  } catch (const EndOfRun& end) {
    reading.error = end.error;
  }
  return reading;
}

struct CountCase {
  const char* name;
  std::string bytes;
  float count;
  std::vector<std::string> lines;  ///< what readLine returns afterwards
  int error = 0;
};

TEST(CountField, WhereItEndsAndWhatItLeavesUnread) {
  const std::vector<CountCase> cases = {
      {"CR LF after the count", "3\r\nA\r\n", 3, {"A"}},
      {"CR alone after the count", "3\rA\r", 3, {"A"}},
      {"a blank and a word", "3 word\r\nA\r\n", 3, {"word", "A"}},
      {"blanks, then CR LF", "3   \r\nA\r\n", 3, {"A"}},
      {"blanks, then a comma", "3  ,rest\r\n", 3, {"rest"}},
      {"blanks and the end of data", "3  ", 3, {}},
      {"a tab does not end the field", "3\tword\r\nA\r\n", 3, {"A"}},
      {"a tab between digits joins them", "1\t2\r\n", 12, {}},
      {"a comma", "3,\r\nA\r\n", 3, {"", "A"}},
      {"a comma and more", "3,x\r\n", 3, {"x"}},
      {"blanks before the count", "   7\r\n", 7, {}},
      {"an empty first line", "\r\nA\r\n", 0, {"A"}},
      {"a first line that starts with a comma", ",A\r\n", 0, {"A"}},
      {"a first line that begins with a letter", "X3\r\nA\r\n", 0, {"A"}},
      {"LF-ended lines join the count", "3\n12.SCR\nx y\r\n", 312, {"y"}},
      {"a CR right after an LF is dropped", "3\n\r4\r\nA\r\n", 34, {"A"}},
      {"a NUL between LF and CR lets the CR end the field", bytes({'3', 10, 0, 13, 'A'}), 3, {"A"}},
      {"NUL in the count is dropped", bytes({'1', 0, '2', 13, 10}), 12, {}},
      {"a file of one count field only", "3\n4\n5", 345, {}},
      {"byte 26 ends the field",
       "42\x1a"
       "9\r\n",
       42,
       {}},
      {"a lone NUL gives 0", bytes({0}), 0, {}},
      {"an empty file", "", 0, {}, kInputPastEnd},
      {"blanks only", "     ", 0, {}, kInputPastEnd},
      {"byte 26 first",
       "\x1a"
       "3\r\n",
       0,
       {},
       kInputPastEnd},
      {"a field of 32,767 bytes", std::string(32767, '1') + "\r\n", 0, {}, kIllegalFunctionCall},
      {"a huge first line of digits", std::string(200000, '9'), 0, {}, kIllegalFunctionCall},
      {"too large for a Single", "1E39\r\n", 0, {}, kOverflow},
      {"a type mark that does not fit", "40000%\r\n", 0, {}, kTypeMismatch},
  };
  for (const CountCase& c : cases) {
    for (std::size_t blockSize : {1, 2, 3, 7, 64, 65, 1 << 20}) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(blockSize));
      CountReading reading = readCountAndLines(c.bytes, blockSize);
      EXPECT_EQ(reading.error, c.error);
      EXPECT_EQ(reading.count, c.count);
      EXPECT_EQ(reading.lines, c.lines);
    }
  }
}

/// The error number the field raises, 0 when it raises none.
int errorOf(std::string_view field) {
  return testing::errorOf([&] { numberFromField(field); });
}

struct Case {
  std::string field;
  float value;
};

TEST(CountField, Values) {
  const std::vector<Case> cases = {
      // Decimal forms.
      {"3", 3},
      {"2.5", 2.5f},
      {"-2", -2},
      {"+7", 7},
      {".5", 0.5f},
      {"-.25", -0.25f},
      {"007", 7},
      {"1.2.3", 1.2f},
      {"12abc", 12},
      {"1E2", 100},
      {"1e2", 100},
      {"1D2", 100},
      {"1d+2", 100},
      {"25E-1", 2.5f},
      {"1E", 1},
      {"1E+", 1},
      {"1E-", 1},
      {"E5", 0},
      {"2.5E1X", 25},
      // Tabs and LFs: skipped before the number and between any two of its
      // characters.
      {"\t\n3", 3},
      {"1\t2", 12},
      {"1\n2\t.\t5", 12.5f},
      {"-\t4", -4},
      {"1\tE\t-\t1", 0.1f},
      // No digits.
      {"", 0},
      {"-", 0},
      {".", 0},
      {"X3", 0},
      {"+-3", 0},
      // Based forms.
      {"&H10", 16},
      {"&h1f", 31},
      {"&O17", 15},
      {"&o17", 15},
      {"&17", 15},
      {"&", 0},
      {"&H", 0},
      {"&8", 0},
      {"&HFFFF", -1},
      {"&H7FFF", 32767},
      {"&H8000", -32768},
      {"&H10000", 65536},
      {"&HFFFFFFFF", -1},
      {"&H80000000", -2147483648.0f},
      {"&177777", -1},
      {"&H00000000000010", 16},
      {"&H1G", 1},
      {"&H1\t2", 1},  // a tab ends a based number
      {"\t&H10", 16},
      // Type marks.
      {"3!", 3},
      {"3#", 3},
      {"2.5#", 2.5f},
      {"3%", 3},
      {"-32768%", -32768},
      {"32767%", 32767},
      {"3&", 3},
      {"2147483647&", 2147483648.0f},
      {"-2147483648&", -2147483648.0f},
      {"3\t%", 3},
      {"&HFFFF%", -1},
      {"&H10000&", 65536},
      {"&HFFFFFFFF&", -1},
      {"%", 0},
      {"3%junk", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("field \"" + c.field + "\"");
    ASSERT_EQ(errorOf(c.field), 0);
    EXPECT_EQ(numberFromField(c.field), c.value);
  }
}

TEST(CountField, TypeMarksThatDoNotFitAreATypeMismatch) {
  for (const char* field : {"32768%", "-32769%", "2.5%", "1E2%", "1E%", "3.%", "2147483648&",
                            "-2147483649&", "2.0&", "1D1&", "&H10000%", "99999999999999999999%"}) {
    SCOPED_TRACE(field);
    EXPECT_EQ(errorOf(field), kTypeMismatch);
  }
}

TEST(CountField, TooLargeIsAnOverflow) {
  for (const char* field :
       {"1E39", "-1E39", "3.5E38", "1E309", "1E400000000000", "1D99999", "&H100000000",
        "&777777777777", "9999999999999999999999999999999999999999"}) {
    SCOPED_TRACE(field);
    EXPECT_EQ(errorOf(field), kOverflow);
  }
  // Just below half an ulp above the largest Single rounds down to it.
  EXPECT_EQ(numberFromField("3.4028235E38"), std::numeric_limits<float>::max());
  EXPECT_EQ(numberFromField("3.40282356E38"), std::numeric_limits<float>::max());
  EXPECT_EQ(errorOf("3.4028236E38"), kOverflow);
  // Far below the smallest Single is 0, not an error.
  EXPECT_EQ(numberFromField("1E-400"), 0.0f);
  EXPECT_EQ(numberFromField("1E-50"), 0.0f);
  EXPECT_EQ(numberFromField("0E999999"), 0.0f);
}

TEST(CountField, DigitsAfterTheEighteenthCountOnlyForTheMagnitude) {
  // Nineteen and more digits before the point: the extra ones are taken as
  // zeros; after the point they are dropped.
  EXPECT_EQ(numberFromField("1234567890123456789"), 1234567890123456780.0f);
  EXPECT_EQ(numberFromField("1234567890123456789012"), 1.23456789012345678e21f);
  EXPECT_EQ(numberFromField("1.2345678901234567899999"), 1.23456789012345678f);
  // Leading zeros are not significant digits.
  EXPECT_EQ(numberFromField("0000000000000000000000003"), 3.0f);
  EXPECT_EQ(numberFromField("0.000000000000000000000001"), 1e-24f);
  // The nineteenth digit does not round the eighteenth.
  EXPECT_EQ(numberFromField("1000000000000000009"), 1e18f);
  EXPECT_EQ(numberFromField("0.1000000000000000009"), 0.1f);
}

TEST(CountField, RoundsToTheNearestSingleThroughADouble) {
  // 16777217 lies halfway between two Singles: ties go to even.
  EXPECT_EQ(numberFromField("16777217"), 16777216.0f);
  EXPECT_EQ(numberFromField("16777219"), 16777220.0f);
  EXPECT_EQ(numberFromField("0.1"), 0.1f);
  // A decimal just above a Single midpoint that a double rounds onto the
  // midpoint itself: the double's value, ties to even, decides.
  const char* justAbove = "16777217.0000000001";
  double asDouble = std::strtod(justAbove, nullptr);
  EXPECT_EQ(asDouble, 16777217.0);
  EXPECT_EQ(numberFromField(justAbove), 16777216.0f);
  // Negative zero is a zero.
  EXPECT_EQ(numberFromField("-0"), 0.0f);
}

}  // namespace
}  // namespace kelvoma
