// kelvoma's command line: what each argument list asks for, and the line a
// usage error names its argument with.
#include "picker/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvoma {
namespace {

using Action = Invocation::Action;

// The vector parameter lets a case be written as a braced list, and the views in it point at
// string literals, which outlive the call. With utf8 left false, bytes outside ASCII come back by
// their names: \xc3\xa9 is expected as <C3><A9>.
Invocation parse(std::vector<std::string_view> arguments, bool utf8 = false) {
  return parseArguments(arguments, utf8);
}

// The rows also fix which request wins. Help beats a check given before it, yet the arguments
// after --help are still read, so a stray "x" there is a usage error. An --at without --check is
// refused even when its time is valid.
TEST(Arguments, EachArgumentListAsksForItsAction) {
  const struct {
    std::vector<std::string_view> arguments;
    Action action;
    std::string problem;  // for a usage error
  } kCases[] = {
      {{}, Action::run, ""},
      {{"-h"}, Action::help, ""},
      {{"--help"}, Action::help, ""},
      {{"--check", "--help"}, Action::help, ""},
      {{"-V"}, Action::version, ""},
      {{"--version"}, Action::version, ""},
      {{"--check"}, Action::check, ""},
      {{"--check", "--at", "12:00:00"}, Action::check, ""},
      {{"--at=12:00:00", "--check"}, Action::check, ""},
      {{"--bogus"}, Action::usageError, "kelvoma: unknown option '--bogus'"},
      {{"-hV"}, Action::usageError, "kelvoma: unknown option '-hV'"},
      {{"--help", "x"}, Action::usageError, "kelvoma: unexpected argument 'x'"},
      {{"kelvoma.cfg"}, Action::usageError, "kelvoma: unexpected argument 'kelvoma.cfg'"},
      {{"-"}, Action::usageError, "kelvoma: unexpected argument '-'"},
      {{"--check", "--at"},
       Action::usageError,
       "kelvoma: option '--at' needs a time, HH:MM[:SS[.cc]]"},
      {{"--at", "12:00:00"}, Action::usageError, "kelvoma: option '--at' goes with '--check'"},
      {{"--check", "--at", "24:00:00"},
       Action::usageError,
       "kelvoma: invalid time '24:00:00' for '--at': give HH:MM[:SS[.cc]], 00:00 to 23:59:59.99"},
      {{"--check", "--at="},
       Action::usageError,
       "kelvoma: invalid time '' for '--at': give HH:MM[:SS[.cc]], 00:00 to 23:59:59.99"},
      {{"--check", "--at", "12:00"}, Action::check, ""},
      // The end of the options: what follows is no option, and kelvoma takes
      // no other argument.
      {{"--"}, Action::run, ""},
      {{"--check", "--"}, Action::check, ""},
      {{"--", "--check"}, Action::usageError, "kelvoma: unexpected argument '--check'"},
      {{"--", "--"}, Action::usageError, "kelvoma: unexpected argument '--'"},
      {{"-C", "dir"}, Action::run, ""},
      {{"-Cdir", "--check"}, Action::check, ""},
      {{"--directory=dir", "--help"}, Action::help, ""},
      {{"-C"}, Action::usageError, "kelvoma: option '-C' needs a directory"},
      {{"--directory="}, Action::usageError, "kelvoma: option '--directory' needs a directory"},
      {{"-C", ""}, Action::usageError, "kelvoma: option '-C' needs a directory"},
      // Bytes that could drive a terminal are shown by their names.
      {{"\x1b[2J\xc2\x9b"}, Action::usageError, "kelvoma: unexpected argument '<ESC>[2J<C2><9B>'"},
      {{"--ch\xc3\xa9"
        "ck"},
       Action::usageError,
       "kelvoma: unknown option '--ch<C3><A9>ck'"},
  };
  for (const auto& c : kCases) {
    Invocation invocation = parse(c.arguments);
    SCOPED_TRACE(c.problem);
    EXPECT_EQ(invocation.action, c.action);
    // Compared on every row, so an accepted list must leave the problem empty.
    EXPECT_EQ(invocation.problem, c.problem);
  }
}

// Several -C are taken each inside the one before, as make and git take them.
TEST(Arguments, DirectoriesAreJoinedEachInsideTheOneBefore) {
  // A slash is put between two directories only where the first lacks one: "a" then "b/" gives
  // "a/b/", and "a/" then "b" gives "a/b". An absolute directory drops what came before it, so
  // "a", "/srv/x", "y" ends as "/srv/x/y".
  const struct {
    std::vector<std::string_view> arguments;
    // Empty when no -C was given; an empty directory name cannot stand for that, as it is a usage
    // error.
    std::optional<std::string> directory;
  } kCases[] = {
      {{}, std::nullopt},
      {{"-C", "a"}, "a"},
      {{"-Ca", "--directory", "b/"}, "a/b/"},
      {{"-C", "a/", "-C", "b"}, "a/b"},
      {{"-C", "a", "--directory=/srv/x", "-C", "y"}, "/srv/x/y"},
      {{"-C", "-C"}, "-C"},  // a value, not an option
  };
  for (const auto& c : kCases) {
    Invocation invocation = parse(c.arguments);
    EXPECT_EQ(invocation.directory, c.directory);
  }
}

TEST(Arguments, OnAUtf8TerminalAnArgumentIsShownInItsCharacters) {
  // The literal is split because a hex escape takes every hex digit after it: unsplit, the "c" of
  // "ck" would join \xa9.
  EXPECT_EQ(parse({"--ch\xc3\xa9"
                   "ck"},
                  true)
                .problem,
            "kelvoma: unknown option '--ch\xc3\xa9"
            "ck'");
  // Only printable, well-formed characters stay as they are. C2 9B is well-formed but encodes a
  // control character, so both its bytes are named; E9 opens a sequence that never continues, so
  // it is named alone.
  EXPECT_EQ(parse({"\xc3\xa9\xc2\x9b\x1b\xe9"}, true).problem,
            "kelvoma: unexpected argument '\xc3\xa9<C2><9B><ESC><E9>'");
}

// Hours, minutes and seconds take exactly two digits, and a fraction needs seconds before it. The
// fraction is a decimal one: ".5" is 50 hundredths, ".05" is 5, and a third digit is refused.
TEST(Arguments, TimesOfDayAreReadToTheHundredth) {
  const struct {
    std::string_view text;
    std::optional<platform::TimeOfDay> time;
  } kCases[] = {
      {"00:00:00", platform::TimeOfDay{0, 0, 0, 0}},
      {"12:34", platform::TimeOfDay{12, 34, 0, 0}},
      {"12:3", std::nullopt},
      {"12:34:", std::nullopt},
      {"12:34.5", std::nullopt},
      {"24:00", std::nullopt},
      {"23:59:59.99", platform::TimeOfDay{23, 59, 59, 99}},
      {"08:30:15.5", platform::TimeOfDay{8, 30, 15, 50}},
      {"08:30:15.05", platform::TimeOfDay{8, 30, 15, 5}},
      {"8:30:15", std::nullopt},
      {"08:60:00", std::nullopt},
      {"08:00:60", std::nullopt},
      {"08:00:00.", std::nullopt},
      {"08:00:00.123", std::nullopt},
      {"08-00-00", std::nullopt},
      {"+8:00:00", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text));
    std::optional<platform::TimeOfDay> time = parseTimeOfDay(c.text);
    // Ends the test on a mismatch, since the comparisons below read both optionals and one of them
    // would be empty.
    ASSERT_EQ(time.has_value(), c.time.has_value());
    if (!time) continue;
    EXPECT_EQ(time->hour, c.time->hour);
    EXPECT_EQ(time->minute, c.time->minute);
    EXPECT_EQ(time->second, c.time->second);
    EXPECT_EQ(time->hundredths, c.time->hundredths);
  }
  // The same reading reached through --at, with both digits of the fraction given.
  Invocation invocation = parse({"--check", "--at", "08:30:15.55"});
  ASSERT_TRUE(invocation.at);
  EXPECT_EQ(invocation.at->hundredths, 55);
}

}  // namespace
}  // namespace kelvoma
