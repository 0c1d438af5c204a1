// Which terminals are drawn on with ECMA-48 and which get plain lines: the
// rule on a name and its description, and the descriptions the system's
// terminfo database gives for a few terminals that every Debian system has,
// with the colours each shows.
#include "platform/posix/terminal_description.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvoma::platform {
namespace {

using Entry = TerminalDescription::Entry;

TEST(TerminalDescriptionTest, CursorAddressingDecidesTheDrawing) {
  const std::string ecma48 = "\x1b[%i%p1%d;%p2%dH";
  const struct {
    const char* name;
    std::string term;
    TerminalDescription description;
    bool draws;
  } cases[] = {
      {"an ECMA-48 terminal", "xterm", {Entry::found, ecma48}, true},
      {"CSI as one byte", "vt320-8bit", {Entry::found, "\x9b%i%p1%d;%p2%dH"}, true},
      {"no cursor addressing", "glass", {Entry::found, std::nullopt}, false},
      {"addressing of another kind", "vt52", {Entry::found, "\x1bY%p1%' '%+%c%p2%' '%+%c"}, false},
      {"a printing terminal", "lpr", {Entry::hardcopy, std::nullopt}, false},
      {"a name the database does not know", "kitty", {Entry::unknown, std::nullopt}, true},
      {"dumb, whatever the database says", "dumb", {Entry::found, ecma48}, false},
      {"dumb without a database", "dumb", {Entry::unknown, std::nullopt}, false},
      {"TERM unset or empty", "", {Entry::unknown, std::nullopt}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(addressesCursor(c.term, c.description), c.draws) << c.name;
  }
}

TEST(TerminalDescriptionTest, TheSystemsDescriptions) {
  using enum TerminalColours;
  const struct {
    const char* term;
    bool draws;
    TerminalColours colours;
  } cases[] = {
      {"xterm-256color", true, sixteen},
      {"xterm", true, eight},
      {"linux", true, eight},
      {"screen", true, eight},
      {"vt100", true, none},
      {"dumb", false, none},
      {"vt52", false, none},
      {"kelvoma-no-such-terminal", true, sixteen},
  };
  for (const auto& c : cases) {
    const TerminalDescription description = lookUpTerminal(c.term, -1);
    EXPECT_EQ(addressesCursor(c.term, description), c.draws) << c.term;
    EXPECT_EQ(coloursOf(description), c.colours) << c.term;
  }
  EXPECT_EQ(lookUpTerminal("kelvoma-no-such-terminal", -1).entry, Entry::unknown);
  EXPECT_EQ(lookUpTerminal("dumb", -1).entry, Entry::found);
  EXPECT_FALSE(lookUpTerminal("dumb", -1).cursorAddress);
}

}  // namespace
}  // namespace kelvoma::platform
