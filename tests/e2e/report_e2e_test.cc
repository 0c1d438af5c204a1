// The report on a real terminal: kelvoma runs in a pseudo-terminal of a
// given size, and each cell of the screen is read back with its colours.
// The interpreter is a recorder, so the copy command is checked as given and
// nothing is copied. With standard output redirected to a file, the file's
// bytes are checked exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"

namespace kelvoma::e2e {
namespace {

std::string repeat(const std::string& text, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += text;
  return out;
}

/// The characters of a UTF-8 text, one per cell.
std::vector<std::string> cellsOf(const std::string& text) {
  std::vector<std::string> cells;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    cells.push_back(text.substr(at, length));
    at += length;
  }
  return cells;
}

/// The terminal's colour index for a PC colour: SGR 30-37 and 90-97 order
/// red and blue the other way round.
int terminalColour(int pc) {
  constexpr int kOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kOrder[pc & 7] + (pc & 8);
}

const std::string kLabel1 = "New screen is located in:";
const std::string kLabel2 = "It contains:";
const std::string kAdvert = "Remember to get our productions from Marbelquintos (+99) 51 62 80 17";
const std::string kRuleBytes(68, '\xcd');
const std::string kRule = repeat("\u2550", 68);  // byte 205 as the terminal shows it

struct Row {
  std::string text;     ///< UTF-8, as shown
  int colour;           ///< PC colour of the text
  int blankColour = 7;  ///< of the blanks right of it
};

struct ScreenCase {
  const char* name;
  int columns, rows;
  std::string entry, destination;  // list file bytes
  std::vector<Row> screen;         // from row 1; the other grid rows are blank
  int cursorRow;                   // where the shell's prompt follows
  std::vector<std::string> env = {};
};

const std::string k55(55, 'd');
const std::string k100 = "D" + std::string(98, 'x') + "Z";

/// The rule, the advertisement and the rule, as rows of `width` cells.
std::vector<Row> ruleRows(int width = 80) {
  std::vector<Row> rows;
  for (const auto& [text, colour] : {std::pair{kRule, 7}, {kAdvert, 2}, {kRule, 7}}) {
    const std::vector<std::string> cells = cellsOf(text);
    for (std::size_t at = 0; at < cells.size(); at += width) {
      std::string part;
      for (std::size_t i = at; i < std::min(cells.size(), at + width); ++i) part += cells[i];
      rows.push_back({part, colour});
    }
  }
  return rows;
}

std::vector<Row> report(std::vector<Row> head, int width = 80) {
  std::vector<Row> rules = ruleRows(width);
  head.insert(head.end(), rules.begin(), rules.end());
  return head;
}

const ScreenCase kScreenCases[] = {
    {"80x25", 80, 25, "B.SCR ", "C:\\SCREEN.DAT",
     report({{kLabel1 + "C:\\SCREEN.DAT", 5}, {kLabel2 + "B.SCR ", 13}}), 6},
    {"80x24: the key line lies below the terminal", 80, 24, "B.SCR ", "D",
     report({{kLabel1 + "D", 5}, {kLabel2 + "B.SCR ", 13}}), 6},
    {"40 columns", 40, 25, "E", std::string(15, 'd'),
     report({{kLabel1 + std::string(15, 'd'), 5}, {kLabel2 + "E", 13}}, 40), 9},
    {"40 columns: 16 bytes go to their own row", 40, 25, "E", std::string(16, 'd'),
     report({{kLabel1, 5}, {std::string(16, 'd'), 5}, {kLabel2 + "E", 13}}, 40), 10},
    {"100x50: the grid stands at the top left", 100, 50, "E", "D",
     report({{kLabel1 + "D", 5}, {kLabel2 + "E", 13}}), 6},
    {"a destination of 55 bytes", 80, 25, "E", k55,
     report({{kLabel1 + k55, 5}, {kLabel2 + "E", 13}}), 6},
    {"a destination of 56 bytes", 80, 25, "E", k55 + "6",
     report({{kLabel1, 5}, {k55 + "6", 5}, {kLabel2 + "E", 13}}), 7},
    {"an entry of 68 bytes", 80, 25, std::string(68, 'e'), "D",
     report({{kLabel1 + "D", 5}, {kLabel2 + std::string(68, 'e'), 13}}), 6},
    {"an entry of 69 bytes", 80, 25, std::string(69, 'e'), "D",
     report({{kLabel1 + "D", 5}, {kLabel2, 13}, {std::string(69, 'e'), 13}}), 7},
    {"a destination of 100 bytes wraps", 80, 25, "E", k100,
     report({{kLabel1, 5}, {k100.substr(0, 80), 5}, {k100.substr(80), 5}, {kLabel2 + "E", 13}}), 8},
    {"a six-row terminal scrolls",
     80,
     6,
     "E",
     k100,
     // The scroll after the advertisement blanked the bottom row in green.
     {{k100.substr(80), 5}, {kLabel2 + "E", 13}, {kRule, 7}, {kAdvert, 2}, {kRule, 7, 2}},
     6},
    {"bytes of 128 and above and below 32 as code page 437", 80, 25,
     "\x80\x81\x9b\xb0\xc9\xcd\xbb\xe1\xe3\xfe\x01\x02\x03\x1b", "\x8e\xa8\xab\xf8\xfb",
     report({{kLabel1 + "\u00c4\u00bf\u00bd\u00b0\u221a", 5},
             {kLabel2 + "\u00c7\u00fc\u00a2\u2591\u2554\u2550\u2557\u00df\u03c0\u25a0\u263a\u263b"
                        "\u2665\u2190",
              13}}),
     6},
    {"a tab in the entry", 80, 25, "A\tB", "D",
     report({{kLabel1 + "D", 5}, {kLabel2 + "A   B", 13}}), 6},
    {"outside UTF-8, the rules by stand-ins and the rest as ?",
     80,
     25,
     "\x01\x1b[31mX\x9b\x7f\x82\xc9",
     "D",
     {{kLabel1 + "D", 5},
      {kLabel2 + "??[31mX???+", 13},
      {std::string(68, '='), 7},
      {kAdvert, 2},
      {std::string(68, '='), 7}},
     6,
     {"LANG=C", "LC_ALL=C"}},
};

/// Runs kelvoma in `scratch` on a list of one entry and the destination
/// line, with the recorder as interpreter, until it ends.
void runKelvoma(Session& session, const Scratch& scratch, const std::string& entry,
                const std::string& destination, const Options& options) {
  scratch.write("kelvoma.cfg", "1\r\n" + entry + "\r\n" + destination + "\r\n");
  session.start(options);
  ASSERT_EQ(session.waitExit(), 0) << session.dump();
  EXPECT_EQ(scratch.read("args"), "/C\ncopy " + entry + destination + "\n");
}

TEST(ReportE2eTest, ScreenCellByCell) {
  for (const ScreenCase& c : kScreenCases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    Session session;
    Options options = kelvomaOptions(scratch, {"COMSPEC=" + scratch.recorder()});
    options.columns = c.columns;
    options.rows = c.rows;
    options.env.insert(options.env.end(), c.env.begin(), c.env.end());
    runKelvoma(session, scratch, c.entry, c.destination, options);
    if (::testing::Test::HasFatalFailure()) return;

    const int width = c.columns >= 80 ? 80 : c.columns >= 40 ? 40 : c.columns;
    // The grid's rows on the terminal: the text viewport, and the key line
    // when the terminal has a row for it.
    const int gridRows = c.rows <= 25 || c.rows == 43 || c.rows == 50 ? c.rows : 25;
    for (int row = 1; row <= c.rows; ++row) {
      SCOPED_TRACE("row " + std::to_string(row));
      const std::size_t index = static_cast<std::size_t>(row - 1);
      const Row expected = index < c.screen.size() ? c.screen[index] : Row{"", 7};
      const std::vector<std::string> cells = cellsOf(expected.text);
      ASSERT_LE(cells.size(), static_cast<std::size_t>(width));
      for (int column = 1; column <= c.columns; ++column) {
        const Cell cell = session.cell(row, column);
        const bool inGrid = row <= gridRows && column <= width;
        const bool inText = static_cast<std::size_t>(column) <= cells.size();
        ASSERT_EQ(cell.text, inText ? cells[column - 1] : " ") << "column " << column << "\n"
                                                               << session.dump();
        if (!inGrid) {
          ASSERT_TRUE(cell.bg.isDefault()) << "column " << column;
          continue;
        }
        ASSERT_EQ(cell.fg,
                  Color::Indexed(terminalColour(inText ? expected.colour : expected.blankColour)))
            << "column " << column;
        ASSERT_EQ(cell.bg, Color::Indexed(0)) << "column " << column;
        ASSERT_FALSE(cell.blink || cell.bold) << "column " << column;
      }
    }
    // The terminal is left as the shell expects it, the cursor below the report.
    const Cursor cursor = session.cursor();
    EXPECT_TRUE(cursor.visible);
    EXPECT_EQ(cursor.row, c.cursorRow);
    EXPECT_EQ(cursor.col, 1);
    EXPECT_TRUE(session.pen().isDefault()) << session.pen();
    EXPECT_TRUE(session.scrollRegionIsWholeScreen());
  }
}

TEST(ReportE2eTest, RedirectedStandardOutputGetsTheBytes) {
  const std::string rest = kRuleBytes + "\r\n" + kAdvert + "\r\n" + kRuleBytes + "\r\n";
  const struct {
    const char* name;
    std::string entry, destination, bytes;
  } cases[] = {
      {"the normal case", "B.SCR ", "C:\\SCREEN.DAT",
       kLabel1 + "C:\\SCREEN.DAT\r\n" + kLabel2 + "B.SCR \r\n" + rest},
      {"55 bytes", "E", k55, kLabel1 + k55 + "\r\n" + kLabel2 + "E\r\n" + rest},
      {"56 bytes", "E", k55 + "6", kLabel1 + "\r\n" + k55 + "6\r\n" + kLabel2 + "E\r\n" + rest},
      {"100 bytes: an empty line follows", "E", k100,
       kLabel1 + "\r\n" + k100 + "\r\n\r\n" + kLabel2 + "E\r\n" + rest},
      {"an entry of 69 bytes", std::string(69, 'e'), "D",
       kLabel1 + "D\r\n" + kLabel2 + "\r\n" + std::string(69, 'e') + "\r\n" + rest},
      {"bytes unchanged, tabs kept", "\x80\xcd\tZ\x01", "\xff",
       kLabel1 + "\xff\r\n" + kLabel2 + "\x80\xcd\tZ\x01\r\n" + rest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    Session session;
    Options options = kelvomaOptions(scratch, {"COMSPEC=" + scratch.recorder()});
    options.stdoutPath = scratch.file("out");
    runKelvoma(session, scratch, c.entry, c.destination, options);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(escapeBytes(scratch.read("out")), escapeBytes(c.bytes));
    // The terminal itself was cleared to light grey on black, and nothing
    // of the report is on it.
    for (int row : {1, 2, 25}) {
      EXPECT_EQ(session.row(row), "") << session.dump();
      EXPECT_EQ(session.cell(row, 80).bg, Color::Indexed(0));
      EXPECT_EQ(session.cell(row, 80).fg, Color::Indexed(7));
    }
  }
}

}  // namespace
}  // namespace kelvoma::e2e
