// kelvoma among Unix tools, in a real terminal: behind a pipe whose reader
// writes to the same terminal the screen stays readable, and where the
// report cannot be seen (standard output redirected, no terminal at all)
// standard error says in one line what failed; a quiet end on a list saved
// the Unix way says where to learn why.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "terminal_checks.h"

namespace kelvoma::e2e {
namespace {

const std::string kList = "3\r\nA.SCR \r\nB.SCR \r\nC.SCR \r\nSCREEN.DAT\r\n";
const std::string kNotFoundLine =
    "File not found in line No line number in module KELVOMA  at address 1000:0020";

// kelvoma clears the terminal and then leaves it to the reader: the report
// stands on the screen as the reader wrote it, whether the reader starts at
// once or only after kelvoma has ended, and no byte of kelvoma's comes after
// its clear.
TEST(Pipes, AReaderOnTheSameTerminalShowsTheReportWhole) {
  const std::string clearEnd = "\x1b[0m\x1b[1;1H";
  // The bytes go down the pipe unchanged: the rule's bytes 205 are no
  // UTF-8, and the terminal shows replacement characters; only the rows
  // of text are compared.
  const std::string rule;  // not compared
  const std::vector<std::string> rows = {
      "New screen is located in:SCREEN.DAT",
      "It contains:B.SCR",
      rule,
      "Remember to get our productions from Marbelquintos (+99) 51 62 80 17",
      rule,
      "        1 file(s) copied",
      "END"};
  for (const char* reader : {"cat", "tee log", "sh -c 'sleep 0.1; exec cat'"}) {
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(std::string(reader) + " #" + std::to_string(round));
      Scratch scratch;
      scratch.write("kelvoma.cfg", kList);
      scratch.write("B.SCR", "screen B");
      Options options = kelvomaOptions(scratch);
      options.argv = {"/bin/sh", "-c", std::string("\"$0\" | ") + reader + "; echo END",
                      KELVOMA_BIN};
      Session session;
      session.start(options);
      ASSERT_EQ(session.waitExit(), 0) << session.dump();
      for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].empty()) continue;
        EXPECT_EQ(session.row(static_cast<int>(row) + 1), rows[row]) << session.dump();
      }
      EXPECT_EQ(session.cursor().row, static_cast<int>(rows.size()) + 1);
      const std::string raw = session.rawOutput();
      const std::size_t cleared = raw.find(clearEnd);
      ASSERT_NE(cleared, std::string::npos) << escapeBytes(raw);
      EXPECT_EQ(raw.find('\x1b', cleared + clearEnd.size()), std::string::npos) << escapeBytes(raw);
      EXPECT_TRUE(terminalIsBack(session));
      EXPECT_EQ(scratch.read("SCREEN.DAT"), "screen B");
    }
  }
}

// The one line on standard error: where the report went elsewhere (a file,
// a cron-like run without a terminal), for an error end and for a copy that
// failed (in the interpreter's own words); nothing when the report is on the
// screen. The hint on a list saved the Unix way comes at every end, once,
// also on the terminal. With -C the messages name the directory.
TEST(Pipes, StandardErrorSaysWhatTheScreenCannot) {
  const std::string notFound = "kelvoma: kelvoma.cfg: File not found (error 53)\n";
  const std::string lfHint =
      "kelvoma: kelvoma.cfg: lines end in LF, not CR LF; see kelvoma --check\n";
  // At 12:00 this list picks its last line ("Input past end of file"), at
  // 03:00 it copies A.SCR.
  const char* lfList = "2\nX\r\nA.SCR \r\nSCREEN.DAT\r\n";
  const struct {
    const char* name;
    const char* list;  // null: none
    bool toFile;       // standard output to a file
    bool noTerminal;   // setsid, standard input from /dev/null: as cron runs it
    int status;
    std::string out;     // standard output's file
    std::string errors;  // all of standard error
    const char* time = kNoon;
    std::vector<std::string> arguments = {};
    const char* directory = nullptr;  // the list and the screens in this subdirectory
  } cases[] = {
      {"no list, output to a file", nullptr, true, false, 53, "\r\n" + kNotFoundLine + "\r\n",
       notFound},
      {"no list, as cron runs it", nullptr, true, true, 53, "\r\n" + kNotFoundLine + "\r\n",
       notFound},
      {"no list, on the screen", nullptr, false, false, 53, "", ""},
      {"no list in -C's directory",
       nullptr,
       true,
       true,
       53,
       "\r\n" + kNotFoundLine + "\r\n",
       "kelvoma: in/there/kelvoma.cfg: File not found (error 53)\n",
       kNoon,
       {"-C", "in/there"},
       "in/there"},
      {"a copy that fails, as cron runs it", "1\r\nA.SCR \r\nSCREEN.DAT\r\n", true, true, 3, "",
       "kelvoma: copy A.SCR SCREEN.DAT: File not found - A.SCR (status 3)\n"},
      {"a copy that fails in -C's directory",
       "1\r\nA.SCR \r\nSCREEN.DAT\r\n",
       true,
       true,
       3,
       "",
       "kelvoma: sub: copy A.SCR SCREEN.DAT: File not found - A.SCR (status 3)\n",
       kNoon,
       {"--directory=sub"},
       "sub"},
      {"a copy that fails, on the screen", "1\r\nA.SCR \r\nSCREEN.DAT\r\n", false, false, 3, "",
       ""},
      {"LF list on the screen", "3\nA.SCR\nB.SCR\nC.SCR\nSCREEN.DAT\n", false, false, 0, "",
       lfHint},
      {"LF list at 12:00, as cron runs it", lfList, true, true, 62, "",
       "kelvoma: kelvoma.cfg: Input past end of file (error 62)\n" + lfHint},
      {"LF list at 12:00 on the screen", lfList, false, false, 62, "", lfHint},
      {"LF list at 03:00, as cron runs it", lfList, true, true, 0, "", lfHint,
       "2026-12-24 03:00:00"},
      {"byte-order mark, output to a file",
       "\xEF\xBB\xBF"
       "1\r\nA.SCR\r\nSCREEN.DAT\r\n",
       true, false, 0, "",
       "kelvoma: kelvoma.cfg: starts with a byte-order mark; see kelvoma --check\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    std::string place = c.directory ? std::string(c.directory) + "/" : "";
    if (c.directory) std::filesystem::create_directories(scratch.file(c.directory));
    if (c.list) scratch.write(place + "kelvoma.cfg", c.list);
    if (c.list == lfList) scratch.write("A.SCR", "screen A");
    Options options = kelvomaOptions(scratch);
    options.fakeTime = c.time;
    options.stderrPath = scratch.file("err");
    // No key prompt to wait for: standard input is not the terminal.
    options.stdinPath = "/dev/null";
    if (c.toFile) options.stdoutPath = scratch.file("out");
    options.argv = {KELVOMA_BIN};
    if (c.noTerminal) options.argv = {"setsid", "-w", KELVOMA_BIN};
    options.argv.insert(options.argv.end(), c.arguments.begin(), c.arguments.end());
    Session session;
    session.start(options);
    EXPECT_EQ(session.waitExit(), c.status) << session.dump();
    EXPECT_EQ(scratch.read("err"), c.errors);
    if (c.toFile && !c.out.empty()) {
      EXPECT_EQ(scratch.read("out"), c.out);
    }
    if (!c.toFile && c.status == 53) {
      EXPECT_EQ(session.row(2), kNotFoundLine);
    }
    if (c.noTerminal) {
      EXPECT_EQ(session.rawOutput(), "");
    }
    EXPECT_TRUE(terminalIsBack(session));
  }
}

}  // namespace
}  // namespace kelvoma::e2e
