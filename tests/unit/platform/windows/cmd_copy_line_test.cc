// cmd.exe's reading of a copy line, from its bytes alone: its own parse of
// the line (variables, carets, command separators, redirections), then the
// words copy takes as names, switches and joins. Runs natively and under
// wine.
#include "platform/windows/cmd_copy_line.h"

#include <gtest/gtest.h>

#include <map>

namespace kelvoma::platform {
namespace {

using Refused = CopyOutcome;
using Sources = std::vector<std::string>;

// Stands in for the environment, so the results don't depend on the machine's own variables. An
// unset name has to give nullopt rather than an empty string, because the two read differently:
// %KELVOMA_UNSET%.SCR stays as typed, while %EMPTY%A.SCR shrinks to A.SCR.
const VariableValue kVariables = [](std::string_view name) -> std::optional<std::string> {
  // The transparent std::less<> lets find compare the string_view itself; with the default
  // comparator a std::string would have to be built for each lookup.
  static const std::map<std::string, std::string, std::less<>> set = {
      {"KELVOMA_SCREENS", "SCREENS"}, {"TWO", "A B"}, {"EMPTY", ""}};
  auto found = set.find(name);
  if (found == set.end()) return std::nullopt;
  return found->second;
};

TEST(CmdCopyLine, TakesTheNamesAsCmdsLineParseLeavesThem) {
  const struct {
    const char* command;
    Sources sources;
    // nullopt means the line gives no destination. That differs from an empty one: copy A.SCR ""
    // must yield a destination that is present and holds no characters.
    std::optional<std::string> destination;
  } cases[] = {
      {"copy screens\\noon.scr SCREEN.DAT", {"screens\\noon.scr"}, "SCREEN.DAT"},
      {"copy SCREENS\\NOON.SCR", {"SCREENS\\NOON.SCR"}, std::nullopt},
      {"copy SCREENS\\NOON.SCR ", {"SCREENS\\NOON.SCR"}, std::nullopt},
      {"  copy\tA.SCR\tB.DAT", {"A.SCR"}, "B.DAT"},
      {"copy \"A B.SCR\" /y SCREEN.DAT /B", {"A B.SCR"}, "SCREEN.DAT"},
      {"copy A.SCR \"\"", {"A.SCR"}, ""},
      {"copy \"/Q\" X", {"/Q"}, "X"},  // quoted: a name, not a switch
      {"copy A.SCR+B.SCR X", {"A.SCR", "B.SCR"}, "X"},
      {"copy A.SCR + B.SCR+C.SCR", {"A.SCR", "B.SCR", "C.SCR"}, std::nullopt},
      {"copy \"A+B.SCR\" X", {"A+B.SCR"}, "X"},
      // '&' and '|' end the copy: "B.SCR SCREEN.DAT" is another command.
      {"copy A&B.SCR SCREEN.DAT", {"A"}, std::nullopt},
      {"copy A&&B.SCR SCREEN.DAT", {"A"}, std::nullopt},
      {"copy A|B.SCR SCREEN.DAT", {"A"}, std::nullopt},
      {"copy \"A&B.SCR\" SCREEN.DAT", {"A&B.SCR"}, "SCREEN.DAT"},
      {"copy A^&B.SCR SCREEN.DAT", {"A&B.SCR"}, "SCREEN.DAT"},
      {"copy A^B.SCR SCREEN.DAT", {"AB.SCR"}, "SCREEN.DAT"},
      {"copy \"A^B.SCR\" SCREEN.DAT", {"A^B.SCR"}, "SCREEN.DAT"},
      {"copy 100%.SCR SCREEN.DAT", {"100%.SCR"}, "SCREEN.DAT"},
      {"copy %KELVOMA_SCREENS%\\NOON.SCR SCREEN.DAT", {"SCREENS\\NOON.SCR"}, "SCREEN.DAT"},
      {"copy \"%KELVOMA_SCREENS%\\NOON.SCR\" X", {"SCREENS\\NOON.SCR"}, "X"},
      {"copy %EMPTY%A.SCR X", {"A.SCR"}, "X"},
      {"copy %KELVOMA_UNSET%.SCR X", {"%KELVOMA_UNSET%.SCR"}, "X"},
      {"copy %%A.SCR X", {"%%A.SCR"}, "X"},
      // Redirections are cmd.exe's, no names of the copy.
      {"copy SCREENS\\NOON.SCR SCREEN.DAT 2>NUL", {"SCREENS\\NOON.SCR"}, "SCREEN.DAT"},
      {"copy SCREENS\\NOON.SCR >> \"a log\" SCREEN.DAT 2>&1", {"SCREENS\\NOON.SCR"}, "SCREEN.DAT"},
      {"copy SCREENS\\NOON.SCR<NUL SCREEN.DAT", {"SCREENS\\NOON.SCR"}, "SCREEN.DAT"},
      {"copy A2>NUL X", {"A2"}, "X"},  // the digit is part of a word
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    CmdCopyLine line = readCmdCopyLine(c.command, kVariables);
    // On a failure the refused word is printed too, which shows where the split into words went
    // astray.
    EXPECT_EQ(line.refused, Refused::ok) << line.word;
    EXPECT_EQ(line.sources, c.sources);
    EXPECT_EQ(line.destination, c.destination);
  }
}

// A refusal carries its kind and the word at fault. Names are counted after variables are replaced
// and joins are gathered: A+B C D has the join as source and C as destination, so D is one too
// many, and %TWO% X becomes A B X, which blames X.
TEST(CmdCopyLine, RefusesWhatCopyRefuses) {
  const struct {
    const char* command;
    Refused refused;
    // Empty when a parameter is missing, since then no word on the line is at fault.
    const char* word;
  } cases[] = {
      {"copy ", Refused::requiredParameterMissing, ""},
      {"copy", Refused::requiredParameterMissing, ""},
      {"copy 2>NUL", Refused::requiredParameterMissing, ""},
      {"copy /B /Y", Refused::requiredParameterMissing, ""},
      {"copy A B.SCR SCREEN.DAT", Refused::tooManyParameters, "SCREEN.DAT"},
      {"copy A+B C D", Refused::tooManyParameters, "D"},
      {"copy %TWO% X", Refused::tooManyParameters, "X"},  // the value's blank splits it
      {"copy SCREENS\\NOON.SCR /Q SCREEN.DAT", Refused::invalidSwitch, "/Q"},
      {"copy A.SCR B /-q", Refused::invalidSwitch, "/-q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    CmdCopyLine line = readCmdCopyLine(c.command, kVariables);
    EXPECT_EQ(line.refused, c.refused);
    EXPECT_EQ(line.word, c.word);
  }
  // A and B already fill the source and the destination, so a switch mistaken for a name would be
  // a third one and give tooManyParameters instead of ok. Letter case doesn't matter, and /-y is
  // accepted although /-q above is refused.
  for (const char* known : {"/a", "/B", "/v", "/Y", "/-y", "/D", "/n", "/Z", "/l"})
    EXPECT_EQ(readCmdCopyLine(std::string("copy A B ") + known, kVariables).refused, Refused::ok)
        << known;
}

}  // namespace
}  // namespace kelvoma::platform
