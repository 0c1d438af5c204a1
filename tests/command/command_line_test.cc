#include "command/command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "command_test_support.h"

namespace kelvoma::command {
namespace {

struct ParseCase {
  std::string line;
  Verb verb;
  std::vector<std::string> arguments;
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << testing::printable(c.line); }

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, FindsVerbAndArguments) {
  const ParseCase& c = GetParam();
  CommandLine command = parseCommandLine(c.line);
  EXPECT_EQ(command.verb, c.verb);
  EXPECT_EQ(textsOf(command.arguments), c.arguments);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseCommandLineTest,
    ::testing::Values(
        ParseCase{"", Verb::none, {}}, ParseCase{" \t  \t", Verb::none, {}},
        ParseCase{"copy", Verb::copy, {}},
        ParseCase{"copy SCREENS\\SCR3.SCR C:\\SCREEN.DAT",
                  Verb::copy,
                  {"SCREENS\\SCR3.SCR", "C:\\SCREEN.DAT"}},
        ParseCase{"COPY a b", Verb::copy, {"a", "b"}}, ParseCase{"cOpY a", Verb::copy, {"a"}},
        // Blanks and tabs in any number separate words, at either end too.
        ParseCase{"\t copy \t a\t\tb  ", Verb::copy, {"a", "b"}},
        ParseCase{"copy a b c", Verb::copy, {"a", "b", "c"}}, ParseCase{"EXIT", Verb::exit, {}},
        ParseCase{"exit now", Verb::exit, {"now"}},
        // Every other byte belongs to a word: no other separators.
        ParseCase{"copy a\rb\n", Verb::copy, {"a\rb\n"}},
        ParseCase{std::string("copy a\0b", 8), Verb::copy, {std::string("a\0b", 3)}},
        ParseCase{"copy\xff \x80", Verb::unknown, {"\x80"}},
        // The command word must be the whole first word.
        ParseCase{"copya b", Verb::unknown, {"b"}}, ParseCase{"cop a", Verb::unknown, {"a"}},
        ParseCase{"dir", Verb::unknown, {}}, ParseCase{"/C copy a", Verb::unknown, {"copy", "a"}},
        // Quotes count for every command, the command word too.
        ParseCase{"\"copy\" \"a b\" c", Verb::copy, {"a b", "c"}},
        ParseCase{"e\"xi\"t", Verb::exit, {}}, ParseCase{"\"dir x\"", Verb::unknown, {}}),
    [](const auto& info) { return testing::caseName(info.index, info.param.line); });

struct QuoteCase {
  std::string line;
  std::vector<std::string> words;
  std::vector<std::string> quoted;  ///< per word: 'q' for a byte that stood between quotes
};

void PrintTo(const QuoteCase& c, std::ostream* out) { *out << testing::printable(c.line); }

class QuotedWordsTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuotedWordsTest, GroupBlanksAndAreTakenOut) {
  const QuoteCase& c = GetParam();
  std::vector<Word> words = splitWords(c.line);
  EXPECT_EQ(textsOf(words), c.words);
  std::vector<std::string> quoted;
  for (const Word& word : words) {
    ASSERT_EQ(word.quoted.size(), word.text.size());
    std::string marks;
    for (bool inQuotes : word.quoted) marks += inQuotes ? 'q' : '-';
    quoted.push_back(marks);
  }
  EXPECT_EQ(quoted, c.quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, QuotedWordsTest,
    ::testing::Values(
        QuoteCase{"\"My Screens\\S.SCR\" DEST",
                  {"My Screens\\S.SCR", "DEST"},
                  {"qqqqqqqqqqqqqqqq", "----"}},
        // A quote inside a word; the word goes on after the closing quote.
        QuoteCase{"C:\\\"BBS Files\"\\A.SCR", {"C:\\BBS Files\\A.SCR"}, {"---qqqqqqqqq------"}},
        QuoteCase{"a\"b\"c d", {"abc", "d"}, {"-q-", "-"}},
        // Left open, a quote runs to the end of the line, blanks and tabs included.
        QuoteCase{"a \"b c\t", {"a", "b c\t"}, {"-", "qqqq"}}, QuoteCase{"\"", {""}, {""}},
        // An empty pair is an empty word; next to other bytes it adds nothing.
        QuoteCase{"a \"\" b", {"a", "", "b"}, {"-", "", "-"}}, QuoteCase{"a\"\"b", {"ab"}, {"--"}},
        QuoteCase{"\"a\"\"b\"", {"ab"}, {"qq"}},
        QuoteCase{"\"a+b\"+c /B", {"a+b+c", "/B"}, {"qqq--", "--"}}),
    [](const auto& info) { return testing::caseName(info.index, info.param.line); });

TEST(RunSwitchTest, MatchesSlashCInEitherCase) {
  EXPECT_TRUE(isRunSwitch("/C"));
  EXPECT_TRUE(isRunSwitch("/c"));
  EXPECT_FALSE(isRunSwitch("/K"));
  EXPECT_FALSE(isRunSwitch("-c"));
  EXPECT_FALSE(isRunSwitch("/C "));
  EXPECT_FALSE(isRunSwitch("/Ccopy"));
}

TEST(EqualsIgnoringCaseTest, FoldsAsciiLettersOnly) {
  EXPECT_TRUE(equalsIgnoringCase("Screen.DAT", "sCREEN.dat"));
  EXPECT_FALSE(equalsIgnoringCase("screen", "screens"));
  EXPECT_FALSE(equalsIgnoringCase("@", "`"));  // 0x40 and 0x60 differ by the case bit
  EXPECT_FALSE(equalsIgnoringCase("\xc4", "\xe4"));
}

}  // namespace
}  // namespace kelvoma::command
