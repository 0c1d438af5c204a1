// Terminals that cannot place the cursor: TERM=dumb, no TERM at all, a
// terminal description without cursor addressing, and one whose cursor
// addressing is not ECMA-48. Each gets the report as plain lines, with the
// glyphs of the locale and not one escape sequence; a terminal that the
// description database does not know is drawn on as ECMA-48.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "key_wait.h"

namespace kelvoma::e2e {
namespace {

const std::string kAdvert = "Remember to get our productions from Marbelquintos (+99) 51 62 80 17";

std::string repeat(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

/// Compiles a terminal description of a glass terminal that can only
/// write lines (no cursor addressing) into `dir`, for TERMINFO.
bool compileGlassTerminal(const Scratch& scratch, const std::string& dir) {
  scratch.write("glass.ti",
                "kelvoma-glass|a glass terminal that writes lines,\n"
                "\tam, cols#80, lines#24,\n\tbel=^G, cr=\\r, cud1=\\n, ind=\\n,\n");
  const std::string command =
      "tic -x -o '" + dir + "' '" + scratch.file("glass.ti") + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

struct TerminalCase {
  const char* name;
  std::vector<std::string> env;
  bool unsetTerm = false;
  bool glass = false;  ///< TERM names the compiled glass terminal
  std::string rule;    ///< byte 205 in the locale, or "" when the report is drawn
  std::string e;       ///< byte 130
  std::string escape;  ///< byte 27
  bool fifo = false;   ///< TERMINFO holds a FIFO where TERM's entry belongs
};

const TerminalCase kCases[] = {
    {"TERM=dumb", {"TERM=dumb"}, false, false, "\u2550", "\u00e9", "\u2190"},
    {"TERM=dumb, ASCII locale", {"TERM=dumb", "LANG=C", "LC_ALL=C"}, false, false, "=", "?", "?"},
    {"no TERM", {}, true, false, "\u2550", "\u00e9", "\u2190"},
    {"a description without cursor addressing", {}, false, true, "\u2550", "\u00e9", "\u2190"},
    {"cursor addressing that is not ECMA-48",
     {"TERM=vt52"},
     false,
     false,
     "\u2550",
     "\u00e9",
     "\u2190"},
    {"a terminal the database does not know",
     {"TERM=kelvoma-unknown-terminal"},
     false,
     false,
     "",
     "",
     ""},
    // No description, and no wait for a writer that never comes.
    {"a description that is a FIFO", {"TERM=xfifo"}, false, false, "", "", "", true},
};

TEST(TerminalsE2eTest, WithoutCursorAddressingTheReportIsPlainLines) {
  for (const TerminalCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    std::vector<std::string> env = c.env;
    env.push_back("COMSPEC=" + scratch.recorder());
    if (c.glass) {
      ASSERT_TRUE(compileGlassTerminal(scratch, scratch.file("terminfo")));
      env.push_back("TERMINFO=" + scratch.file("terminfo"));
      env.push_back("TERM=kelvoma-glass");
    }
    if (c.fifo) {
      ASSERT_TRUE(std::filesystem::create_directories(scratch.file("terminfo/x")));
      ASSERT_EQ(::mkfifo(scratch.file("terminfo/x/xfifo").c_str(), 0644), 0);
      env.push_back("TERMINFO=" + scratch.file("terminfo"));
    }
    Options options = kelvomaOptions(scratch, env);
    if (c.unsetTerm) options.unsetEnv.push_back("TERM");
    const std::string entry = "B\x82\x1b[31m";
    scratch.write("kelvoma.cfg", "1\r\n" + entry + "\r\n D\r\n");
    Session session;
    session.start(options);
    ASSERT_EQ(session.waitExit(), 0) << session.dump();
    EXPECT_EQ(scratch.read("args"), "/C\ncopy " + entry + " D\n");

    const std::string raw = session.rawOutput();
    if (c.rule.empty()) {
      EXPECT_NE(raw.find("\x1b["), std::string::npos);
      EXPECT_EQ(session.cell(1, 1).fg, Color::Indexed(5));  // magenta, drawn
      continue;
    }
    EXPECT_EQ(raw.find('\x1b'), std::string::npos) << escapeBytes(raw);
    const std::vector<std::string> rows = {"New screen is located in: D",
                                           "It contains:B" + c.e + c.escape + "[31m",
                                           repeat(c.rule, 68), kAdvert, repeat(c.rule, 68)};
    for (std::size_t row = 0; row < rows.size(); ++row)
      EXPECT_EQ(session.row(static_cast<int>(row) + 1), rows[row]) << session.dump();
    EXPECT_EQ(session.cursor().row, 6);
    EXPECT_EQ(session.cursor().col, 1);
    // Plain text on the terminal's own colours.
    EXPECT_TRUE(session.cell(1, 1).fg.isDefault());
  }
}

TEST(TerminalsE2eTest, TheErrorEndsOnADumbTerminalWriteNoEscape) {
  Scratch scratch;  // no list file
  Session session;
  session.start(kelvomaOptions(scratch, {"TERM=dumb"}));
  ASSERT_TRUE(waitForKeyWait(session));
  session.send("k");
  EXPECT_EQ(session.waitExit(), 53);
  const std::string raw = session.rawOutput();
  EXPECT_EQ(raw.find('\x1b'), std::string::npos) << escapeBytes(raw);
  EXPECT_NE(session.findRow("File not found in line"), 0) << session.dump();
  EXPECT_NE(session.findRow("Hit any key to return to system"), 0);
}

// A sudden end puts the terminal's settings back, and sends no escape
// sequence to a terminal that would show it.
TEST(TerminalsE2eTest, ASuddenEndOnADumbTerminalWritesNoEscape) {
  Scratch scratch;
  SlowList list(scratch);
  Session session;
  session.start(kelvomaOptions(scratch, {"TERM=dumb"}));
  list.feed("3\r\nA\r\n");
  ASSERT_TRUE(list.drained());
  session.kill(SIGTERM);
  EXPECT_EQ(session.waitExit(), 128 + SIGTERM);
  EXPECT_EQ(session.rawOutput().find('\x1b'), std::string::npos)
      << escapeBytes(session.rawOutput());
  EXPECT_EQ(session.terminalSettings().c_lflag, session.initialTerminalSettings().c_lflag);
}

// The colours as the terminal's description gives them, and NO_COLOR: the
// light magenta label is SGR 95 on sixteen colours, bold 35 on eight, no
// colour at all on a terminal without colours or when NO_COLOR is set (and
// not empty); the rest of the drawing, the cells and their places, is the
// same everywhere.
TEST(TerminalsE2eTest, ColoursAsTheTerminalHasThem) {
  const struct {
    const char* name;
    std::vector<std::string> env;
    std::vector<std::string> sent;     // SGR parameters the run sends
    std::vector<std::string> notSent;  // and those it never sends
  } cases[] = {
      {"xterm-256color", {"TERM=xterm-256color"}, {"0;95;40m", "0;35;40m"}, {";1;"}},
      {"xterm: eight", {"TERM=xterm"}, {"0;1;35;40m", "0;35;40m"}, {";95;", ";97;"}},
      {"linux: eight", {"TERM=linux"}, {"0;1;35;40m"}, {";95;"}},
      {"vt100: none", {"TERM=vt100"}, {}, {";35;", ";95;", ";40m", ";37;"}},
      {"NO_COLOR", {"TERM=xterm-256color", "NO_COLOR=1"}, {}, {";35;", ";95;", ";40m"}},
      {"NO_COLOR empty", {"TERM=xterm-256color", "NO_COLOR="}, {"0;95;40m"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    scratch.write("kelvoma.cfg", "1\r\nA.SCR \r\nDEST\r\n");
    std::vector<std::string> env = c.env;
    env.push_back("COMSPEC=" + scratch.recorder());
    Session session;
    session.start(kelvomaOptions(scratch, env));
    ASSERT_EQ(session.waitExit(), 0) << session.dump();
    const std::string raw = session.rawOutput();
    for (const std::string& sgr : c.sent)
      EXPECT_NE(raw.find("\x1b[" + sgr), std::string::npos) << sgr << "\n" << escapeBytes(raw);
    for (const std::string& part : c.notSent)
      EXPECT_EQ(raw.find(part), std::string::npos) << part << "\n" << escapeBytes(raw);
    EXPECT_EQ(session.row(1), "New screen is located in:DEST");
    EXPECT_EQ(session.row(2), "It contains:A.SCR");
    EXPECT_EQ(session.row(3), repeat("\u2550", 68));
    EXPECT_EQ(session.row(4), kAdvert);
  }
}

}  // namespace
}  // namespace kelvoma::e2e
