// The words of a copy command as a DOS user writes them: switches in every
// position, the reach of /A and /B, joins with "+", and what is refused.
#include "command/copy_arguments.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "command_test_support.h"

namespace kelvoma::command {
namespace {

/// A source as the table writes it: "A.SCR" binary, "A.SCR:t" text.
std::string shown(const CopySource& source) { return source.name + (source.text ? ":t" : ""); }

struct ArgumentsCase {
  std::string words;                 ///< the line after "copy"
  std::vector<std::string> sources;  ///< as shown()
  std::optional<std::string> destination;
  bool destinationText = false;
  bool verify = false;
  Overwrite overwrite = Overwrite::replace;
};

void PrintTo(const ArgumentsCase& c, std::ostream* out) { *out << testing::printable(c.words); }

class CopyArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(CopyArgumentsTest, FindsNamesModesAndSwitches) {
  const ArgumentsCase& c = GetParam();
  CopyArguments arguments = parseCopyArguments(splitWords(c.words));
  ASSERT_EQ(arguments.error, CopyArgumentsError::none) << arguments.word;
  std::vector<std::string> sources;
  for (const CopySource& source : arguments.sources) sources.push_back(shown(source));
  EXPECT_EQ(sources, c.sources);
  EXPECT_EQ(arguments.destination, c.destination);
  EXPECT_EQ(arguments.destinationText, c.destinationText);
  EXPECT_EQ(arguments.join, c.sources.size() > 1);
  EXPECT_EQ(arguments.verify, c.verify);
  EXPECT_EQ(arguments.overwrite, c.overwrite);
}

constexpr Overwrite kAsk = Overwrite::ask;
constexpr Overwrite kReplace = Overwrite::replace;

INSTANTIATE_TEST_SUITE_P(
    Words, CopyArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"A.SCR DEST", {"A.SCR"}, "DEST"},
        ArgumentsCase{"A.SCR", {"A.SCR"}, std::nullopt},
        // /B, /V, /Y and /-Y in every position, in either case.
        ArgumentsCase{"/b A.SCR DEST", {"A.SCR"}, "DEST"},
        ArgumentsCase{"A.SCR /V DEST", {"A.SCR"}, "DEST", false, true},
        ArgumentsCase{"A.SCR DEST /v", {"A.SCR"}, "DEST", false, true},
        ArgumentsCase{"/-Y A.SCR DEST", {"A.SCR"}, "DEST", false, false, kAsk},
        ArgumentsCase{"A.SCR /-y DEST", {"A.SCR"}, "DEST", false, false, kAsk},
        ArgumentsCase{"A.SCR DEST /Y", {"A.SCR"}, "DEST", false, false, kReplace},
        // The last of /Y and /-Y counts; several switches in one word.
        ArgumentsCase{"/Y A.SCR DEST /-Y", {"A.SCR"}, "DEST", false, false, kAsk},
        ArgumentsCase{"/-Y A.SCR DEST /y", {"A.SCR"}, "DEST", false, false, kReplace},
        ArgumentsCase{"A.SCR DEST /B/V/-Y", {"A.SCR"}, "DEST", false, true, kAsk},
        // /A before all names reaches all of them; after a name, that name and
        // the names after it, up to the next /A or /B.
        ArgumentsCase{"/A A.SCR DEST", {"A.SCR:t"}, "DEST", true},
        ArgumentsCase{"A.SCR /a DEST", {"A.SCR:t"}, "DEST", true},
        ArgumentsCase{"A.SCR DEST /A", {"A.SCR"}, "DEST", true},
        ArgumentsCase{"A.SCR /A DEST /B", {"A.SCR:t"}, "DEST", false},
        ArgumentsCase{"/A A.SCR /B DEST", {"A.SCR"}, "DEST", false},
        ArgumentsCase{"/B A.SCR DEST /A", {"A.SCR"}, "DEST", true},
        ArgumentsCase{"A.SCR /A /B DEST", {"A.SCR"}, "DEST", false},
        // Without a destination it takes the mode in force after the last name.
        ArgumentsCase{"/A A.SCR", {"A.SCR:t"}, std::nullopt, true},
        ArgumentsCase{"A.SCR /A", {"A.SCR:t"}, std::nullopt, true},
        // Joins: "+" in a word or as a word of its own; text unless /B says otherwise.
        ArgumentsCase{"A+B DEST", {"A:t", "B:t"}, "DEST", true},
        ArgumentsCase{"A + B DEST", {"A:t", "B:t"}, "DEST", true},
        ArgumentsCase{"A+ B +C DEST", {"A:t", "B:t", "C:t"}, "DEST", true},
        ArgumentsCase{"A+B", {"A:t", "B:t"}, std::nullopt, true},
        ArgumentsCase{"/B A+B DEST", {"A", "B"}, "DEST", false},
        ArgumentsCase{"A+B /B DEST", {"A:t", "B"}, "DEST", false},
        ArgumentsCase{"A+B DEST /B", {"A:t", "B:t"}, "DEST", false},
        ArgumentsCase{"A /B +B DEST", {"A", "B"}, "DEST", false},
        ArgumentsCase{"/B A+B DEST /A", {"A", "B"}, "DEST", true},
        ArgumentsCase{"A+B /B", {"A:t", "B"}, std::nullopt, false},
        // A "+" that joins nothing is dropped.
        ArgumentsCase{"+A DEST+", {"A"}, "DEST"},
        // Quoted: blanks, "+" and a leading "/" belong to the name.
        ArgumentsCase{"\"My Screens\\S.SCR\" \"C:\\BBS\\LOGO 1.ANS\"",
                      {"My Screens\\S.SCR"},
                      "C:\\BBS\\LOGO 1.ANS"},
        ArgumentsCase{"\"A+B\" DEST", {"A+B"}, "DEST"},
        ArgumentsCase{"\"A\"+\"B C\" DEST", {"A:t", "B C:t"}, "DEST", true},
        ArgumentsCase{"\"/B\" DEST", {"/B"}, "DEST"}, ArgumentsCase{"A.SCR \"\"", {"A.SCR"}, ""},
        // Absolute names of this system are names, not switches.
        ArgumentsCase{"/srv/bbs/A.SCR /dev/null", {"/srv/bbs/A.SCR"}, "/dev/null"},
        ArgumentsCase{"A.SCR /tmp", {"A.SCR"}, "/tmp"}, ArgumentsCase{"/ A", {"/"}, "A"}),
    [](const auto& info) { return testing::caseName(info.index, info.param.words); });

struct RefusedCase {
  std::string words;
  CopyArgumentsError error;
  std::string word;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << testing::printable(c.words); }

class RefusedArgumentsTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedArgumentsTest, NamesTheFault) {
  const RefusedCase& c = GetParam();
  CopyArguments arguments = parseCopyArguments(splitWords(c.words));
  EXPECT_EQ(arguments.error, c.error);
  EXPECT_EQ(arguments.word, c.word);
}

constexpr CopyArgumentsError kMissing = CopyArgumentsError::requiredParameterMissing;
constexpr CopyArgumentsError kTooMany = CopyArgumentsError::tooManyParameters;
constexpr CopyArgumentsError kInvalid = CopyArgumentsError::invalidSwitch;

INSTANTIATE_TEST_SUITE_P(
    Words, RefusedArgumentsTest,
    ::testing::Values(RefusedCase{"", kMissing, ""}, RefusedCase{"/B /V", kMissing, ""},
                      RefusedCase{"+", kMissing, ""}, RefusedCase{"A B C", kTooMany, "C"},
                      RefusedCase{"A B+C", kTooMany, "C"},
                      // An unknown switch is told first, wherever it stands, as written.
                      RefusedCase{"A B /x", kInvalid, "/x"},
                      RefusedCase{"/Q A B C", kInvalid, "/Q"},
                      RefusedCase{"A /B/Z B", kInvalid, "/Z"},
                      RefusedCase{"A B /-B", kInvalid, "/-B"},
                      RefusedCase{"A B /-", kInvalid, "/-"}, RefusedCase{"A+/C B", kInvalid, "/C"}),
    [](const auto& info) { return testing::caseName(info.index, info.param.words); });

}  // namespace
}  // namespace kelvoma::command
