// The coloured report on the in-memory platform: the report's rows and
// colours on consoles of several sizes, the report in redirected standard
// output, and the call site each printed item reports an error from.
#include "picker/report.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "picker/sites.h"
#include "runtime/runtime.h"
#include "support/fake_platform.h"

namespace kelvoma {
namespace {

using testing::FakePlatform;

std::string repeat(char byte, std::size_t count) { return std::string(count, byte); }

const std::string kRule = repeat('\xcd', 68);
const std::string kAdvert = "Remember to get our productions from Marbelquintos (+99) 51 62 80 17";

/// A runtime on fakes with the screen cleared, as the main sequence leaves it
/// before the report.
struct Bench {
  explicit Bench(int columns = 80, int rows = 25, bool stdoutIsConsole = true)
      : system(columns, rows), platform(makePlatform(stdoutIsConsole)), runtime(platform) {
    runtime.console().clearScreen();
  }
  platform::Platform makePlatform(bool stdoutIsConsole) {
    system.facts.stdoutIsConsole = stdoutIsConsole;
    return system.platform();
  }
  /// The error number and call site that `action` ends with; 0 when it returns.
  std::pair<ErrorNumber, std::uint16_t> outcome(const std::function<void()>& action) {
    try {
      action();
    } catch (const EndOfRun& end) {
      return {end.error, runtime.site()};
    }
    return {0, 0};
  }
  const ScreenGrid& grid() { return runtime.console().grid(); }

  FakePlatform system;
  platform::Platform platform;
  Runtime runtime;
};

struct ReportRow {
  std::string text;
  std::uint8_t colour;
  std::uint8_t blankColour = 7;  ///< of the cells right of the text
};

struct ReportCase {
  const char* name;
  std::string entry, destination;
  /// Each row's text in full and colours; rows not listed are blanks in
  /// light grey.
  std::vector<ReportRow> rows;
  int columns = 80, terminalRows = 25;
};

const std::string k55 = repeat('5', 55);
const std::string k100 = "D" + repeat('d', 98) + "E";

const ReportCase kReportCases[] = {
    {"the normal case",
     "B.SCR ",
     "C:\\SCREEN.DAT",
     {{"New screen is located in:C:\\SCREEN.DAT", 5},
      {"It contains:B.SCR ", 13},
      {kRule, 7},
      {kAdvert, 2},
      {kRule, 7}}},
    {"empty values",
     "",
     "",
     {{"New screen is located in:", 5},
      {"It contains:", 13},
      {kRule, 7},
      {kAdvert, 2},
      {kRule, 7}}},
    {"a destination of 55 bytes fills the first row",
     "E",
     k55,
     {{"New screen is located in:" + k55, 5},
      {"It contains:E", 13},
      {kRule, 7},
      {kAdvert, 2},
      {kRule, 7}}},
    {"a destination of 56 bytes goes to its own row",
     "E",
     k55 + "6",
     {{"New screen is located in:", 5},
      {k55 + "6", 5},
      {"It contains:E", 13},
      {kRule, 7},
      {kAdvert, 2},
      {kRule, 7}}},
    {"an entry of 68 bytes fills the second row",
     repeat('e', 68),
     "D",
     {{"New screen is located in:D", 5},
      {"It contains:" + repeat('e', 68), 13},
      {kRule, 7},
      {kAdvert, 2},
      {kRule, 7}}},
    {"an entry of 69 bytes goes to its own row",
     repeat('e', 69),
     "D",
     {{"New screen is located in:D", 5},
      {"It contains:", 13},
      {repeat('e', 69), 13},
      {kRule, 7},
      {kAdvert, 2},
      {kRule, 7}}},
    {"a destination of 100 bytes wraps at column 80",
     "E",
     k100,
     {{"New screen is located in:", 5},
      {k100.substr(0, 80), 5},
      {k100.substr(80), 5},
      {"It contains:E", 13},
      {kRule, 7},
      {kAdvert, 2},
      {kRule, 7}}},
    {"40 columns: the rules and the advertisement wrap",
     "E",
     repeat('d', 15),
     {{"New screen is located in:" + repeat('d', 15), 5},
      {"It contains:E", 13},
      {kRule.substr(0, 40), 7},
      {kRule.substr(40), 7},
      {kAdvert.substr(0, 40), 2},
      {kAdvert.substr(40), 2},
      {kRule.substr(0, 40), 7},
      {kRule.substr(40), 7}},
     40},
    {"40 columns: 16 bytes do not fit behind the first label",
     repeat('e', 29),
     repeat('d', 16),
     {{"New screen is located in:", 5},
      {repeat('d', 16), 5},
      {"It contains:", 13},
      {repeat('e', 29), 13},
      {kRule.substr(0, 40), 7},
      {kRule.substr(40), 7},
      {kAdvert.substr(0, 40), 2},
      {kAdvert.substr(40), 2},
      {kRule.substr(0, 40), 7},
      {kRule.substr(40), 7}},
     79},
    {"a six-row terminal scrolls the first rows away",
     "E",
     k100,
     // The scroll after the advertisement blanked the bottom row in green.
     {{k100.substr(80), 5}, {"It contains:E", 13}, {kRule, 7}, {kAdvert, 2}, {kRule, 7, 2}},
     80,
     6},
    {"a tab and a line feed in the values",
     "A\tB",
     "X\nY",
     {{"New screen is located in:X", 5},
      {"Y", 5},
      {"It contains:A   B", 13},
      {kRule, 7},
      {kAdvert, 2},
      {kRule, 7}}},
};

TEST(PrintReportTest, RowsAndColours) {
  for (const ReportCase& c : kReportCases) {
    SCOPED_TRACE(c.name);
    Bench bench(c.columns, c.terminalRows);
    printReport(bench.runtime, c.entry, c.destination);
    const TextConsole& console = bench.runtime.console();
    const int width = console.width();
    for (int row = 1; row < console.height(); ++row) {
      SCOPED_TRACE("row " + std::to_string(row));
      const std::size_t index = static_cast<std::size_t>(row - 1);
      const ReportRow expected = index < c.rows.size() ? c.rows[index] : ReportRow{"", 7};
      const std::string& text = expected.text;
      ASSERT_LE(text.size(), static_cast<std::size_t>(width));
      for (int column = 1; column <= width; ++column) {
        const Cell& cell = bench.grid().at(row, column);
        const bool inText = static_cast<std::size_t>(column) <= text.size();
        ASSERT_EQ(cell.character, inText ? static_cast<std::uint8_t>(text[column - 1]) : ' ')
            << "column " << column;
        ASSERT_EQ(cell.attribute, inText ? expected.colour : expected.blankColour)
            << "column " << column;
      }
    }
    // The interpreter starts on the row below the report, in light grey.
    EXPECT_EQ(console.row(),
              static_cast<int>(std::min<std::size_t>(
                  c.rows.size() + 1, static_cast<std::size_t>(console.height() - 1))));
    EXPECT_EQ(console.column(), 1);
    EXPECT_EQ(console.attribute(), 7);
    EXPECT_EQ(bench.system.output.bytes, "");
  }
}

// ------------------------------------------------------------- redirected

TEST(PrintReportTest, RedirectedOutputGetsTheTextsWithoutColours) {
  const std::string tail = "It contains:E\r\n" + kRule + "\r\n" + kAdvert + "\r\n" + kRule + "\r\n";
  const struct {
    const char* name;
    std::string entry, destination, bytes;
  } cases[] = {
      {"the normal case", "B.SCR ", "C:\\S.DAT",
       "New screen is located in:C:\\S.DAT\r\nIt contains:B.SCR \r\n" + kRule + "\r\n" + kAdvert +
           "\r\n" + kRule + "\r\n"},
      {"55 bytes", "E", k55, "New screen is located in:" + k55 + "\r\n" + tail},
      {"56 bytes", "E", k55 + "6", "New screen is located in:\r\n" + k55 + "6\r\n" + tail},
      {"100 bytes: an empty line follows", "E", k100,
       "New screen is located in:\r\n" + k100 + "\r\n\r\n" + tail},
      {"an entry of 69 bytes", repeat('e', 69), "D",
       "New screen is located in:D\r\nIt contains:\r\n" + repeat('e', 69) + "\r\n" + kRule +
           "\r\n" + kAdvert + "\r\n" + kRule + "\r\n"},
      {"line ends inside the values", "A\rB", "X\nY",
       "New screen is located in:X\r\nY\r\nIt contains:A\r\nB\r\n" + kRule + "\r\n" + kAdvert +
           "\r\n" + kRule + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench(80, 25, false);
    printReport(bench.runtime, c.entry, c.destination);
    EXPECT_EQ(bench.system.output.bytes, c.bytes);
    // The screen keeps what the clear made of it; the colours were set all the same.
    EXPECT_EQ(bench.system.display.rowText(1), "");
    EXPECT_EQ(bench.runtime.console().row(), 1);
    EXPECT_EQ(bench.runtime.console().attribute(), 7);
  }
}

// ------------------------------------------------------------- call sites

TEST(PrintReportTest, APrinterFailureNamesTheItemBeingPrinted) {
  // With the echo on, the printer gets "New screen is located in:" (25
  // bytes), "D", 13 10, "It contains:" (12), "E", 13 10, then the rule,
  // the advertisement and the rule, each with 13 10. A line end goes to the
  // printer in one write.
  const struct {
    std::size_t goodBytes;
    std::uint16_t site;
  } cases[] = {
      {0, site::firstLabel},
      {24, site::firstLabel},
      {25, site::destinationValue},
      {26, site::firstLineEnd},
      {28, site::secondLabel},
      {40, site::entryValue},
      {41, site::entryValue},
      {43, site::firstRule},
      {111, site::firstRule},
      {113, site::advert},
      {183, site::secondRule},
      {251, site::secondRule},
      {253, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.goodBytes);
    Bench bench;
    bench.runtime.console().switchPrintEcho();
    bench.system.printer.failWith = 57;
    bench.system.printer.failAfterBytes = c.goodBytes;
    auto [error, site] = bench.outcome([&] { printReport(bench.runtime, "E", "D"); });
    EXPECT_EQ(error, c.site ? 57 : 0);
    EXPECT_EQ(site, c.site);
    EXPECT_EQ(bench.system.printer.bytes.size(), c.goodBytes);
  }
}

}  // namespace
}  // namespace kelvoma
