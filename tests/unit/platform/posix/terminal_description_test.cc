// Which terminals are drawn on with ECMA-48 and which get plain lines: the
// rule on a name and its description, and the descriptions the system's
// terminfo database gives for a few terminals that every Debian system has,
// with the colours each shows.
#include "platform/posix/terminal_description.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scratch_directory.h"

namespace kelvoma::platform {
namespace {

using Entry = TerminalDescription::Entry;

// Appends the low 16 bits of `value`, low byte first, and drops the rest: 0432 (0x011a) becomes
// the bytes 1a 01. A caller with a 32-bit number has to call it twice.
void putShort(std::string& bytes, unsigned value) {
  bytes += static_cast<char>(value & 0xff);
  bytes += static_cast<char>((value >> 8) & 0xff);
}

/// A compiled entry with the printing-terminal flag, the colours and the
/// cursor addressing (none: absent), in the 16-bit or the 32-bit number format.
std::string compiledEntry(bool wide, bool hardcopy, int colours, std::optional<std::string> cup) {
  const std::string names = "xk|a test terminal";
  // Each count is one more than the highest index the entry needs: flag 7 is the printing
  // terminal, number 13 the colours, string 10 the cursor addressing.
  const unsigned flagCount = 8, numberCount = 14, stringCount = 11;
  // The string table holds the addressing with its closing NUL, or nothing at all.
  std::string strings = cup ? *cup + '\0' : "";
  std::string bytes;
  // The header is six 16-bit values, 12 bytes: the magic number, which also tells the width of the
  // numbers, then the size of each section. The size of the names counts their closing NUL, here
  // 18 + 1 = 19.
  for (unsigned value : {wide ? 01036u : 0432u, static_cast<unsigned>(names.size() + 1), flagCount,
                         numberCount, stringCount, static_cast<unsigned>(strings.size())})
    putShort(bytes, value);
  bytes += names + '\0';
  for (unsigned i = 0; i < flagCount; ++i) bytes += static_cast<char>(i == 7 && hardcopy);
  // The numbers start at an even offset. With these names 12 + 19 + 8 = 39 bytes stand before
  // them, so one byte of padding is added.
  if (bytes.size() % 2 != 0) bytes += '\0';
  for (unsigned i = 0; i < numberCount; ++i) {
    // All bits set is -1, the mark of an absent number. Passing -1 for `colours` therefore gives
    // an entry without colours.
    const unsigned value = i == 13 ? static_cast<unsigned>(colours) : 0xffffffffu;
    putShort(bytes, value & 0xffff);
    // The high half follows the low one, which keeps the whole 32-bit number low byte first.
    if (wide) putShort(bytes, value >> 16);
  }
  // String values are offsets into the table that follows: the addressing is its only string and
  // lies at 0, and 0xffff marks an absent one.
  for (unsigned i = 0; i < stringCount; ++i) putShort(bytes, i == 10 && cup ? 0 : 0xffff);
  return bytes + strings;
}

TEST(TerminalDescriptionTest, CompiledEntries) {
  const std::string cup = "\x1b[%i%p1%d;%p2%dH";
  const std::string whole = compiledEntry(false, false, 8, cup);
  // An absent number of colours (-1 in the entry) is expected back as 0. The entry cut short lacks
  // just the NUL that ends its addressing, and the wrong magic number stands before bytes that are
  // otherwise a good entry.
  const struct {
    const char* name;
    std::string bytes;
    std::optional<Entry> entry;  // none: not an entry
    int colours;
    std::optional<std::string> cursorAddress;
  } cases[] = {
      {"16-bit numbers", whole, Entry::found, 8, cup},
      {"32-bit numbers", compiledEntry(true, false, 256, cup), Entry::found, 256, cup},
      {"no colours, no addressing", compiledEntry(false, false, -1, std::nullopt), Entry::found, 0,
       std::nullopt},
      {"a printing terminal", compiledEntry(false, true, -1, std::nullopt), Entry::hardcopy, 0,
       std::nullopt},
      {"cut short", whole.substr(0, whole.size() - 1), std::nullopt, 0, std::nullopt},
      {"a header alone", whole.substr(0, 12), std::nullopt, 0, std::nullopt},
      {"another magic number", "\x1a\x03" + whole.substr(2), std::nullopt, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<TerminalDescription> got = parseCompiledEntry(c.bytes);
    ASSERT_EQ(got.has_value(), c.entry.has_value());
    // A rejected entry has no fields to compare.
    if (!got) continue;
    EXPECT_EQ(got->entry, *c.entry);
    EXPECT_EQ(got->colours, c.colours);
    EXPECT_EQ(got->cursorAddress, c.cursorAddress);
  }
}

// Only a regular file of a bounded size is an entry: a FIFO (which would
// block an open or a read), a directory or an outsized file where the entry
// belongs is no description, and the search does not go on past it.
TEST(TerminalDescriptionTest, OnlyARegularFileIsAnEntry) {
  ScratchDirectory scratch("kelvoma-terminfo");
  const std::string entry = compiledEntry(false, false, 8, "\x1b[%i%p1%d;%p2%dH");
  enum class Put { regular, regularByHex, fifo, directory, outsized, nothing };
  // `first` is what stands in the first directory searched. The second one holds a good entry each
  // time, so Entry::unknown shows that the search stopped at the first.
  const struct {
    const char* name;
    Put first;
    Entry expected;
  } cases[] = {
      {"a regular file", Put::regular, Entry::found},
      {"under the first letter in hexadecimal", Put::regularByHex, Entry::found},
      {"nothing: the next directory's", Put::nothing, Entry::found},
      {"a FIFO", Put::fifo, Entry::unknown},
      {"a directory", Put::directory, Entry::unknown},
      {"larger than any entry", Put::outsized, Entry::unknown},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own pair of directories, as a file left by an earlier case would answer
    // for a later one.
    const std::string first = "first" + std::to_string(round),
                      second = "second" + std::to_string(round);
    ++round;
    // 78 is the hexadecimal code of `x`, the other name a terminfo directory may use for the first
    // letter.
    for (const std::string& directory : {first + "/x", first + "/78", second + "/x"})
      std::filesystem::create_directories(directory);
    scratch.write(second + "/x/xk", entry);
    const std::string path = first + (c.first == Put::regularByHex ? "/78/xk" : "/x/xk");
    switch (c.first) {
      case Put::regular:
      case Put::regularByHex:
        scratch.write(path, entry);
        break;
      case Put::fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        break;
      case Put::directory:
        std::filesystem::create_directory(path);
        break;
      case Put::outsized:
        // A good entry comes first and the padding alone takes the file past kMaxEntryBytes, so
        // its size is what has to rule it out.
        scratch.write(path, entry + std::string(kMaxEntryBytes, '\0'));
        break;
      case Put::nothing:
        break;
    }
    EXPECT_EQ(lookUpTerminalIn("xk", {first, second}).entry, c.expected);
  }
  // A name that would step out of the directories is looked for nowhere.
  for (const char* name : {"../x/xk", "x/xk", ".xk"}) {
    // The first case left a good entry at second0/x/xk, so there is something to find if such a
    // name were followed.
    EXPECT_EQ(lookUpTerminalIn(name, {"second0", "second0/x"}).entry, Entry::unknown) << name;
  }
}

TEST(TerminalDescriptionTest, TheDirectoriesSearched) {
  const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                                           "/usr/lib/terminfo", "/usr/share/misc/terminfo"};
  // Builds an expected list: the system's directories in their fixed order, with the given ones
  // before and after them.
  const auto with = [&](std::vector<std::string> before, std::vector<std::string> after = {}) {
    before.insert(before.end(), system.begin(), system.end());
    before.insert(before.end(), after.begin(), after.end());
    return before;
  };
  // An empty TERMINFO or HOME counts as unset. An empty element in TERMINFO_DIRS stands for the
  // system's directories: "/a::/b" puts them between /a and /b, while "/a:/b", without one, has
  // them last.
  const struct {
    const char* terminfo;
    const char* home;
    const char* dirs;
    std::vector<std::string> expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, with({})},
      {"/t", "/h", nullptr, with({"/t", "/h/.terminfo"})},
      {"", "", "/a:/b", with({"/a", "/b"})},
      {nullptr, "/h", "/a::/b", with({"/h/.terminfo", "/a"}, {"/b"})},
  };
  // Copies the value, since a later setenv() may invalidate the pointer getenv() gave. An unset
  // variable stays distinct from an empty one, so each can be put back as it was.
  const auto keep = [](const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  // The order matters: the end of the test restores the variables by these indices.
  const std::optional<std::string> kept[] = {keep("TERMINFO"), keep("HOME"), keep("TERMINFO_DIRS")};
  const auto set = [](const char* name, const char* value) {
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  };
  for (const auto& c : cases) {
    set("TERMINFO", c.terminfo);
    set("HOME", c.home);
    set("TERMINFO_DIRS", c.dirs);
    // An EXPECT and not an ASSERT, which would leave the test before the variables are restored
    // for the tests after it.
    EXPECT_EQ(terminalDescriptionDirectories(), c.expected)
        << (c.terminfo ? c.terminfo : "-") << " " << (c.home ? c.home : "-") << " "
        << (c.dirs ? c.dirs : "-");
  }
  set("TERMINFO", kept[0] ? kept[0]->c_str() : nullptr);
  set("HOME", kept[1] ? kept[1]->c_str() : nullptr);
  set("TERMINFO_DIRS", kept[2] ? kept[2]->c_str() : nullptr);
}

// The name is judged along with the entry: an unknown terminal is drawn on unless it is called
// dumb or has no name, and dumb is refused even with ECMA-48 addressing. For other known terminals
// the form of the addressing decides, with CSI as ESC [ or as the single byte 9b.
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

// These cases read the terminfo database of the machine the test runs on, so they depend on its
// entries. An unknown name is expected to draw in sixteen colours, the same as xterm-256color.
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
    const TerminalDescription description = lookUpTerminal(c.term);
    EXPECT_EQ(addressesCursor(c.term, description), c.draws) << c.term;
    EXPECT_EQ(coloursOf(description), c.colours) << c.term;
  }
  // The table alone can't tell a missing entry from one that was found. These lines make sure that
  // the made-up name is unknown, and that dumb has an entry, one without cursor addressing.
  EXPECT_EQ(lookUpTerminal("kelvoma-no-such-terminal").entry, Entry::unknown);
  EXPECT_EQ(lookUpTerminal("dumb").entry, Entry::found);
  EXPECT_FALSE(lookUpTerminal("dumb").cursorAddress);
}

}  // namespace
}  // namespace kelvoma::platform
