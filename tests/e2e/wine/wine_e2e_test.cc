// kelvoma.exe, the Windows build, under wine64 in a pseudo-terminal: wine's
// console draws the screen buffer on the terminal, which libvterm reads back
// cell by cell. The interpreter is wine's own cmd.exe. Each run is compared
// with the POSIX build on the same list at the same frozen clock, so that
// the two backends are held to one behaviour.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "key_wait.h"
#include "process_checks.h"

namespace kelvoma::e2e {
namespace {

using namespace std::chrono_literals;

/// Wine starts slowly, and more slowly still on a busy machine (a start of
/// kelvoma.exe with its cmd.exe has taken over 100 s with the processors
/// three times over busy); these bound a failure, they measure nothing.
constexpr std::chrono::milliseconds kWineTimeout = 300s;
/// What a run of kelvoma.exe inside a cmd.exe already started adds to
/// that bound.
constexpr std::chrono::milliseconds kWineRunInsideABatch = 30s;

const std::string kList =
    "3\r\nSCREENS\\MORNING.SCR \r\nSCREENS\\NOON.SCR \r\nSCREENS\\NIGHT.SCR \r\nSCREEN.DAT\r\n\x1a";

bool windowsBuildThere() { return ::access(KELVOMA_EXE, R_OK) == 0; }

/// kelvoma.exe in `scratch` at `time`, in UTF-8, with what wine sets up as
/// COMSPEC (its cmd.exe) unless `env` names one.
Options wineOptions(const Scratch& scratch, std::vector<std::string> env = {},
                    const char* time = kNoon) {
  Options options({WINE_RUN, WINE_PREFIX, KELVOMA_EXE});
  options.workingDirectory = scratch.path();
  options.fakeTime = time;
  options.env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
  options.env.insert(options.env.end(), env.begin(), env.end());
  options.unsetEnv = {"COMSPEC"};
  for (const std::string& entry : env)
    if (entry.starts_with("COMSPEC=")) options.unsetEnv.clear();
  // Wine's own start-up notes go to standard error; the screen is the test's.
  options.stderrPath = scratch.file("wine.log");
  return options;
}

/// Wine takes COMSPEC from its own configuration, not from the environment
/// it is started in: a run with another COMSPEC is started by wine's cmd.exe
/// with COMSPEC set there.
Options withComspec(Options options, const std::string& comspec) {
  std::string exe = std::string("Z:") + KELVOMA_EXE;
  for (char& c : exe)
    if (c == '/') c = '\\';
  options.argv = {WINE_RUN, WINE_PREFIX, "cmd.exe", "/C", "set COMSPEC=" + comspec + "&& " + exe};
  return options;
}

/// A unix path as wine shows it: on drive Z.
std::string onDriveZ(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return "Z:" + path;
}

/// The screens of the example, in `scratch`.
void writeScreens(const Scratch& scratch) {
  ::mkdir(scratch.file("SCREENS").c_str(), 0755);
  scratch.write("SCREENS/MORNING.SCR", "morning\r\n");
  scratch.write("SCREENS/NOON.SCR", "noon\r\n");
  scratch.write("SCREENS/NIGHT.SCR", "night\r\n");
  scratch.write("SCREEN.DAT", "old\r\n");
}

/// Types `key` until the program has ended, and gives its status. A key
/// prompt discards what was typed before its pause, and nothing outside the
/// console tells when that pause is over: a key typed too early is typed again.
int pressUntilEnded(Session& session, const std::string& key) {
  const auto deadline = std::chrono::steady_clock::now() + kWineTimeout;
  while (session.running() && std::chrono::steady_clock::now() < deadline) {
    session.send(key);
    static_cast<void>(session.waitUntil([&] { return !session.running(); }, 250ms));
  }
  return session.waitExit(kWineTimeout);
}

/// Whether the program has read every key sent to its terminal.
testing::AssertionResult keysRead(const Session& session) {
  if (eventually([&] { return session.unreadInput() == 0; }, kWineTimeout))
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "keys still unread\n" << session.dump();
}

/// Whether the main thread of the program (under wine, the one that runs
/// kelvoma's statements) sleeps in a timed wait: a read that waits for more
/// of the list looks for a key request every few milliseconds in between.
bool sleepsInATimedWait(const Session& session) {
  for (long call : {SYS_pselect6, SYS_select, SYS_nanosleep, SYS_clock_nanosleep})
    if (sleepsIn(session.pid(), call)) return true;
  return false;
}

/// A cell as both builds must show it: the terminal's default colours are
/// the console's light grey on black.
struct Shown {
  std::string text;
  int fg, bg;
  friend bool operator==(const Shown&, const Shown&) = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& shown) {
  return out << '"' << shown.text << "\" " << shown.fg << " on " << shown.bg;
}

Shown shown(const Session& session, int row, int column) {
  Cell cell = session.cell(row, column);
  return {cell.text, cell.fg.isDefault() ? 7 : cell.fg.index,
          cell.bg.isDefault() ? 0 : cell.bg.index};
}

/// Rows first..last of both screens, cell by cell.
void expectSameRows(const Session& windows, const Session& posix, int first, int last) {
  for (int row = first; row <= last; ++row)
    for (int column = 1; column <= windows.columns(); ++column)
      ASSERT_EQ(shown(windows, row, column), shown(posix, row, column))
          << "row " << row << " column " << column << "\nWindows:\n"
          << windows.dump() << "POSIX:\n"
          << posix.dump();
}

/// Runs of kelvoma.exe in turn inside one cmd.exe under wine, from a batch
/// file, each run's status (and output, when asked) kept beside it. A wine
/// start from outside (wine's loader, the server's handshake, a console for
/// the terminal) costs far more than a run of kelvoma.exe inside it, and on
/// a busy machine it costs seconds: the cases of a table share one start,
/// and only what needs a screen, or a terminal of a size, of its own gets
/// its own.
class WineBatch {
 public:
  /// Where a run's standard output goes: the console, or a file of the
  /// batch's own (output()), with or without its standard error.
  enum class Output : std::uint8_t { console, file, fileWithErrors };

  /// A run of kelvoma.exe with `arguments`, in `directory` (-C) unless that
  /// is empty, its standard input NUL (no key prompt waits); gives its index.
  std::size_t add(const std::string& directory, const std::string& arguments,
                  Output output = Output::console) {
    std::string line = "\"" + onDriveZ(KELVOMA_EXE) + "\"";
    if (!directory.empty()) line += " -C \"" + onDriveZ(directory) + "\"";
    if (!arguments.empty()) line += " " + arguments;
    // Beside the batch, never in the directory: under wine "out" is also
    // the name of a directory OUT there.
    if (output != Output::console)
      line += " >\"" + onDriveZ(scratch_.file(nameOf(runs_, "output"))) + "\"";
    if (output == Output::fileWithErrors) line += " 2>&1";
    // A batch file expands %ERRORLEVEL% as it reads each line: after the run.
    lines_ += line + " <NUL\r\n>\"" + onDriveZ(scratch_.file(nameOf(runs_, "status"))) +
              "\" echo %ERRORLEVEL%\r\n";
    return runs_++;
  }

  /// Runs them all and gives each run's status, or -1 for a run that gave
  /// none; fails the test when cmd.exe does not end.
  std::vector<int> run() {
    // cmd.exe ends with the status of the last run unless told otherwise.
    scratch_.write("runs.cmd", "@echo off\r\n" + lines_ + "exit 0\r\n");
    Options options = wineOptions(scratch_);
    options.argv = {WINE_RUN, WINE_PREFIX, "cmd.exe", "/C", onDriveZ(scratch_.file("runs.cmd"))};
    Session session;
    session.start(options);
    // A bound on a failure, as kWineTimeout is, with room for every run.
    EXPECT_EQ(session.waitExit(kWineTimeout + static_cast<int>(runs_) * kWineRunInsideABatch), 0)
        << session.dump();
    std::vector<int> statuses;
    for (std::size_t run = 0; run < runs_; ++run) {
      int status = -1;
      if (const std::string name = nameOf(run, "status"); scratch_.exists(name))
        if (std::istringstream said(scratch_.read(name)); !(said >> status)) status = -1;
      statuses.push_back(status);
    }
    return statuses;
  }

  /// What run `run` wrote into its file, after run().
  std::string output(std::size_t run) const {
    const std::string name = nameOf(run, "output");
    return scratch_.exists(name) ? scratch_.read(name) : "";
  }

 private:
  static std::string nameOf(std::size_t run, const char* what) {
    return std::to_string(run) + "." + what;
  }

  Scratch scratch_;
  std::string lines_;
  std::size_t runs_ = 0;
};

class WineE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!windowsBuildThere()) GTEST_SKIP() << KELVOMA_EXE << " is not built (make windows)";
  }
};

TEST_F(WineE2eTest, ReportRowsAndColoursThenCmdCopiesTheScreen) {
  Scratch scratch;
  writeScreens(scratch);
  scratch.write("kelvoma.cfg", kList);
  Session session;
  session.start(wineOptions(scratch));
  ASSERT_EQ(session.waitExit(kWineTimeout), 0) << session.dump();

  // At noon a count of 3 picks entry 2.
  const std::string rule(68 * 3, ' ');
  struct Row {
    std::string text;
    int colour;  // the terminal's index: SGR order, red and blue swapped
  };
  std::string doubleRule;
  for (int i = 0; i < 68; ++i) doubleRule += "\u2550";
  const Row rows[] = {{"New screen is located in:SCREEN.DAT", 5},
                      {"It contains:SCREENS\\NOON.SCR", 13},  // a blank ends it
                      {doubleRule, 7},
                      {"Remember to get our productions from Marbelquintos (+99) 51 62 80 17", 2},
                      {doubleRule, 7}};
  for (int row = 1; row <= 5; ++row) {
    const Row& expected = rows[row - 1];
    EXPECT_EQ(session.row(row), expected.text) << session.dump();
    EXPECT_EQ(shown(session, row, 1).fg, expected.colour) << "row " << row;
    EXPECT_EQ(shown(session, row, 1).bg, 0) << "row " << row;
  }
  EXPECT_EQ(shown(session, 2, 1).fg, 13);
  for (int row = 6; row <= 25; ++row) EXPECT_EQ(session.row(row), "") << session.dump();
  EXPECT_EQ(scratch.read("SCREEN.DAT"), "noon\r\n");
  // The console was given back: cursor shown below the report.
  EXPECT_TRUE(session.cursor().visible);
  EXPECT_EQ(session.cursor().row, 6);
  EXPECT_EQ(session.cursor().col, 1);
}

// faketime as a user runs it fakes the monotonic clock too, hours or years
// ahead of the real one; wine reckons a wait's timeout on that clock and the
// wine server's real one, so such a wait would not end in the test's time.
TEST_F(WineE2eTest, AFakeMonotonicClockAheadOfTheRealOneHoldsNothingUp) {
  Scratch scratch;
  writeScreens(scratch);
  scratch.write("kelvoma.cfg", kList);
  Options options = wineOptions(scratch, {}, "2099-12-24 12:00:00");
  options.unsetEnv.push_back("FAKETIME_DONT_FAKE_MONOTONIC");
  Session session;
  session.start(options);
  ASSERT_EQ(session.waitExit(kWineTimeout), 0) << session.dump();
  EXPECT_EQ(session.row(2), "It contains:SCREENS\\NOON.SCR");
  EXPECT_EQ(scratch.read("SCREEN.DAT"), "noon\r\n");
}

/// A list of ten entries A.SCR..J.SCR, each screen naming its entry.
std::string tenEntryList(const Scratch& scratch) {
  std::string list = "10\r\n";
  for (char entry = 'A'; entry <= 'J'; ++entry) {
    list += std::string(1, entry) + ".SCR \r\n";
    scratch.write(std::string(1, entry) + ".SCR", std::string("screen ") + entry);
  }
  return list + "SCREEN.DAT\r\n";
}

/// Runs kelvoma.exe and the POSIX build on the ten-entry list at the frozen
/// `time` and expects the same status, copy and report of both; returns
/// the screen copied.
std::string expectSameRunAt(const char* time) {
  SCOPED_TRACE(time);
  std::string copied[2];
  int status[2];
  Session windows, posix;
  for (int run = 0; run < 2; ++run) {
    Scratch scratch;
    scratch.write("kelvoma.cfg", tenEntryList(scratch));
    Session& session = run == 0 ? windows : posix;
    Options options = run == 0 ? wineOptions(scratch, {}, time) : kelvomaOptions(scratch);
    options.fakeTime = time;
    session.start(options);
    status[run] = session.waitExit(kWineTimeout);
    copied[run] = scratch.read("SCREEN.DAT");
  }
  EXPECT_EQ(status[0], status[1]);
  EXPECT_EQ(copied[0], copied[1]);
  expectSameRows(windows, posix, 1, 5);
  return copied[0];
}

TEST_F(WineE2eTest, SameListAndClockPickTheSameEntryAndShowTheSameReport) {
  for (const char* time :
       {"2026-12-24 12:00:00", "2026-12-24 07:31:15", "2026-12-24 23:59:58", "2026-12-24 00:00:01"})
    expectSameRunAt(time);
}

// The seed takes the hundredths: a clock frozen at a fractional hundredth
// (which faketime stores a hair below it) picks the same entry on both.
TEST_F(WineE2eTest, SameHundredthOfAFrozenSecondPicksTheSameEntry) {
  std::set<std::string> picks;
  for (const char* time : {"2026-12-24 13:13:13.13", "2026-12-24 13:13:13.07",
                           "2026-12-24 13:13:13.45", "2026-12-24 13:13:13.99"})
    picks.insert(expectSameRunAt(time));
  EXPECT_GT(picks.size(), 1u) << "the hundredths made no difference to the pick";
}

TEST_F(WineE2eTest, SameScreenAsOnPosixAtEachTerminalSize) {
  const std::string longName = "D" + std::string(98, 'x') + "Z";
  const struct {
    int columns, rows;
    std::string destination;
  } cases[] = {
      {80, 25, "SCREEN.DAT"}, {40, 25, "SCREEN.DAT"}, {100, 30, "SCREEN.DAT"},
      {80, 24, "SCREEN.DAT"}, {80, 6, longName},  // the viewport scrolls, the key line stays
      {80, 50, longName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    Session windows, posix;
    for (int run = 0; run < 2; ++run) {
      Scratch scratch;
      writeScreens(scratch);
      scratch.write("kelvoma.cfg", "1\r\nSCREENS\\NOON.SCR \r\n" + c.destination + "\r\n");
      // Interpreters that say nothing: wine's cmd.exe copying, and true(1).
      Options options =
          run == 0 ? wineOptions(scratch) : kelvomaOptions(scratch, {"COMSPEC=/bin/true"});
      options.columns = c.columns;
      options.rows = c.rows;
      Session& session = run == 0 ? windows : posix;
      session.start(options);
      ASSERT_EQ(session.waitExit(kWineTimeout), 0) << session.dump();
    }
    expectSameRows(windows, posix, 1, c.rows);
    EXPECT_EQ(windows.cursor().row, posix.cursor().row);
    EXPECT_EQ(windows.cursor().col, posix.cursor().col);
    EXPECT_TRUE(windows.cursor().visible);
  }
}

// The entry's text reaches cmd.exe as the list writes it, and cmd.exe parses
// it: a quoted name is whole, an ampersand outside quotes ends the copy (and
// the next command, "B.SCR SCREEN.DAT", fails), a caret takes the byte after it.
TEST_F(WineE2eTest, TheEntryReachesCmdAsTheListWritesIt) {
  const struct {
    std::string entry;
    int status;
    std::string copied;
  } cases[] = {
      // A second command after '&' is never handed to cmd.exe: error 5.
      {"\"A&B.SCR\" ", 0, "amp\r\n"},   {"A&B.SCR ", 5, "old\r\n"},
      {"A^&B.SCR ", 0, "amp\r\n"},      {"\"100%.SCR\" ", 0, "percent\r\n"},
      {"\"A^B.SCR\" ", 0, "caret\r\n"},
  };
  std::vector<std::unique_ptr<Scratch>> trees;
  WineBatch runs;
  for (const auto& c : cases) {
    const Scratch& scratch = *trees.emplace_back(std::make_unique<Scratch>());
    writeScreens(scratch);
    scratch.write("A&B.SCR", "amp\r\n");
    scratch.write("100%.SCR", "percent\r\n");
    scratch.write("A^B.SCR", "caret\r\n");
    ASSERT_EQ(::mkfifo(scratch.file("PIPE").c_str(), 0644), 0);
    scratch.write("kelvoma.cfg", "1\r\n" + c.entry + "\r\nSCREEN.DAT\r\n");
    runs.add(scratch.path(), "");
  }
  const std::vector<int> statuses = runs.run();
  for (std::size_t at = 0; at < std::size(cases); ++at) {
    SCOPED_TRACE(cases[at].entry);
    EXPECT_EQ(statuses[at], cases[at].status);
    EXPECT_EQ(trees[at]->read("SCREEN.DAT"), cases[at].copied);
  }
}

TEST_F(WineE2eTest, RedirectedOutputGetsTheSameBytesAsOnPosix) {
  std::string bytes[2];
  for (int run = 0; run < 2; ++run) {
    Scratch scratch;
    writeScreens(scratch);
    scratch.write("kelvoma.cfg", kList);
    Options options = run == 0 ? wineOptions(scratch) : kelvomaOptions(scratch);
    options.stdoutPath = scratch.file("out");
    Session session;
    session.start(options);
    ASSERT_EQ(session.waitExit(kWineTimeout), 0) << session.dump();
    bytes[run] = scratch.read("out");
    // The interpreter's own words follow the report; wine's cmd says nothing.
    if (run == 1) bytes[run] = bytes[run].substr(0, bytes[0].size());
    EXPECT_EQ(scratch.read("SCREEN.DAT"), "noon\r\n");
  }
  EXPECT_EQ(escapeBytes(bytes[0]), escapeBytes(bytes[1]));
  EXPECT_NE(bytes[0].find("It contains:SCREENS\\NOON.SCR \r\n"), std::string::npos);
}

TEST_F(WineE2eTest, MissingListReportsAndWaitsForAKeyNotCtrlCAsOnPosix) {
  Session windows, posix;
  int status[2];
  for (int run = 0; run < 2; ++run) {
    Scratch scratch;
    Session& session = run == 0 ? windows : posix;
    session.start(run == 0 ? wineOptions(scratch) : kelvomaOptions(scratch));
    ASSERT_TRUE(session.waitForText(4, "Hit any key to return to system", kWineTimeout));
    // Wine's console too takes single keys without echo only some time after
    // the prompt shows; a key typed before would be echoed by the terminal.
    ASSERT_TRUE(waitForKeyWait(session, kWineTimeout));
    // The key prompt waits for a key typed after it; Ctrl+C, the break,
    // does not end it (the status is the error's, not the break's).
    session.send("\x03");
    ASSERT_TRUE(keysRead(session));
    EXPECT_TRUE(session.running()) << (run == 0 ? "Windows" : "POSIX");
    status[run] = pressUntilEnded(session, "x");
  }
  EXPECT_EQ(windows.row(2).substr(0, 14), "File not found");
  EXPECT_EQ(status[0], 53);
  EXPECT_EQ(status[0], status[1]);
  expectSameRows(windows, posix, 1, 4);
}

TEST_F(WineE2eTest, CtrlCWhileTheListStillGrowsTakesTheBreakEnd) {
  Scratch scratch;
  SlowList list(scratch);
  Session session;
  session.start(wineOptions(scratch));
  list.feed("3\r\n");
  ASSERT_TRUE(list.drained(kWineTimeout)) << "the list is read";
  session.send("\x03");
  // Lines keep coming, each once the one before is read, until the break is
  // taken at a statement boundary.
  const auto deadline = std::chrono::steady_clock::now() + kWineTimeout;
  bool broke = false;
  while (!broke && session.running() && std::chrono::steady_clock::now() < deadline) {
    if (list.pending() == 0) list.feed("E.SCR\r\n");
    broke = session.waitUntil([&] { return session.findRow("*Break*") != 0; }, 20ms);
  }
  ASSERT_TRUE(broke) << session.dump();
  EXPECT_EQ(session.row(1), "*Break*");
  ASSERT_TRUE(session.waitForText(2, "Hit any key to return to system", kWineTimeout));
  EXPECT_EQ(pressUntilEnded(session, "x"), 130);
}

// No more of the list comes: the read that waits for it is given up at the
// break, which is taken inside the statement that reads.
TEST_F(WineE2eTest, CtrlCWhileTheReadWaitsForTheListTakesTheBreakEnd) {
  Scratch scratch;
  SlowList list(scratch);
  Session session;
  session.start(wineOptions(scratch));
  list.feed("3\r\n");
  ASSERT_TRUE(list.drained(kWineTimeout)) << "the list is read";
  ASSERT_TRUE(eventually([&] { return sleepsInATimedWait(session); }, kWineTimeout))
      << "the next read waits";
  session.send("\x03");
  ASSERT_TRUE(session.waitForText(1, "*Break*", kWineTimeout)) << session.dump();
  ASSERT_TRUE(session.waitForText(2, "Hit any key to return to system", kWineTimeout));
  EXPECT_EQ(pressUntilEnded(session, "x"), 130);
}

const std::string kInjector = KELVOMA_WINDOWS_BUILD "/key_injector.exe";

/// Has the key injector, started beside kelvoma in its console, take the
/// step `name` (see key_injector.cc), and waits until it has.
testing::AssertionResult injectorStep(const Scratch& scratch, const std::string& name) {
  scratch.write(name, "");
  if (eventually([&] { return scratch.exists(name + ".done"); }, kWineTimeout))
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the key injector did not take the step " << name;
}

// The key goes into the console's input buffer through a helper that shares
// kelvoma's console, which also tells when the keyboard watch has taken it
// out; the list is held back until then.
TEST_F(WineE2eTest, CtrlPSwitchesThePrintEchoOnAndAMissingPrinterGives57) {
  if (::access(kInjector.c_str(), R_OK) != 0) GTEST_SKIP() << kInjector << " is not built";
  Scratch scratch;
  writeScreens(scratch);
  SlowList list(scratch);
  Options options = wineOptions(scratch);
  options.argv = {
      WINE_RUN, WINE_PREFIX, "cmd.exe", "/C",
      "start /b " + onDriveZ(kInjector) + " echo=ctrl-p,taken & " + onDriveZ(KELVOMA_EXE)};
  Session session;
  session.start(options);
  list.feed("1\r\n");
  ASSERT_TRUE(list.drained(kWineTimeout)) << "the list is read";
  // The request is taken at the next statement.
  ASSERT_TRUE(injectorStep(scratch, "echo"));
  list.feed("SCREENS\\NOON.SCR \r\nSCREEN.DAT\r\n");
  list.close();
  // wine has no printer: the first echoed byte fails, before anything is copied.
  ASSERT_TRUE(session.waitForScreenText("Device I/O error in line No line number", kWineTimeout));
  EXPECT_EQ(pressUntilEnded(session, "x"), 57);
  EXPECT_EQ(scratch.read("SCREEN.DAT"), "old\r\n");
}

// Another program of the prefix in the middle of loading the print spooler
// (which under wine holds a lock every other program loading it waits for,
// and asks CUPS for printers) holds up no check and no run that does not
// print: kelvoma.exe loads the spooler on the first echoed byte only.
TEST_F(WineE2eTest, AProgramLoadingTheSpoolerHoldsUpNoCheckAndNoRun) {
  const std::string lock = KELVOMA_WINDOWS_BUILD "/spooler_lock.exe";
  if (::access(lock.c_str(), R_OK) != 0) GTEST_SKIP() << lock << " is not built";
  Scratch scratch;
  Options holding = wineOptions(scratch);
  holding.argv = {WINE_RUN, WINE_PREFIX, lock, onDriveZ(scratch.file("held")),
                  onDriveZ(scratch.file("release"))};
  Session holder;
  holder.start(holding);
  ASSERT_TRUE(
      eventually([&] { return scratch.exists("held") || !holder.running(); }, kWineTimeout) &&
      scratch.exists("held"))
      << "the lock was not taken\n"
      << holder.dump();

  Scratch tree;
  writeScreens(tree);
  tree.write("kelvoma.cfg", kList);
  WineBatch runs;
  runs.add(tree.path(), "--check", WineBatch::Output::file);
  runs.add(tree.path(), "");
  const std::vector<int> statuses = runs.run();
  EXPECT_TRUE(holder.running()) << "the lock was let go before the runs ended";
  scratch.write("release", "");
  EXPECT_EQ(holder.waitExit(kWineTimeout), 0);
  EXPECT_EQ(statuses, (std::vector<int>{0, 0})) << runs.output(0);
  EXPECT_EQ(tree.read("SCREEN.DAT"), "noon\r\n");
}

// A terminal has no Pause key to send: a helper that shares kelvoma's console
// types it into the console's input buffer, with keys typed ahead before it.
TEST_F(WineE2eTest, PauseHoldsTheProgramAndKeysTypedAheadStayForTheNextReader) {
  const std::string injector = kInjector;
  if (::access(injector.c_str(), R_OK) != 0) GTEST_SKIP() << injector << " is not built";
  Scratch scratch;
  writeScreens(scratch);
  SlowList list(scratch);
  Options options = wineOptions(scratch);
  // After kelvoma, cmd's set /p reads the line typed ahead during the run.
  options.argv = {WINE_RUN,
                  WINE_PREFIX,
                  "cmd.exe",
                  "/V:ON",
                  "/C",
                  "start /b " + onDriveZ(injector) +
                      " ahead=q,enter pause=pause,taken resume=x & " + onDriveZ(KELVOMA_EXE) +
                      " & set /p K= & echo got !K!"};
  Session session;
  session.start(options);
  list.feed("1\r\n");
  ASSERT_TRUE(list.drained(kWineTimeout)) << "the list is read";
  ASSERT_TRUE(injectorStep(scratch, "ahead"));
  // The input buffer is empty once the pause holds the keys typed ahead.
  ASSERT_TRUE(injectorStep(scratch, "pause"));
  list.feed("SCREENS\\NOON.SCR \r\nSCREEN.DAT\r\n");
  list.close();
  // Paused before the next statement: no report, nothing copied.
  EXPECT_EQ(session.row(1), "") << session.dump();
  EXPECT_EQ(scratch.read("SCREEN.DAT"), "old\r\n");
  ASSERT_TRUE(injectorStep(scratch, "resume"));
  ASSERT_TRUE(session.waitForText(1, "New screen is located in:SCREEN.DAT", kWineTimeout));
  ASSERT_TRUE(session.waitForScreenText("got q", kWineTimeout));
  EXPECT_EQ(session.waitExit(kWineTimeout), 0);
  EXPECT_EQ(scratch.read("SCREEN.DAT"), "noon\r\n");
}

// A crash after the console was taken over (colours, hidden cursor, echo
// and line input off) puts the console back before the system ends the
// program with the crash's own status: what runs next (here cmd.exe, and
// wine's crash report before it) writes in the console's colours, with the
// cursor shown and the input mode as found.
TEST_F(WineE2eTest, ACrashPutsTheConsoleBackAndEndsWithTheCrashsStatus) {
  const std::string probe = onDriveZ(KELVOMA_WINDOWS_BUILD "/crash_probe.exe");
  const struct {
    const char* crash;
    int status;                          // as cmd.exe shows it
  } cases[] = {{"access", -1073741819},  // the access violation, 0xC0000005
               {"abort", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.crash);
    Scratch scratch;
    Options options = wineOptions(scratch);
    options.argv = {WINE_RUN,
                    WINE_PREFIX,
                    "cmd.exe",
                    "/V:ON",
                    "/C",
                    probe + " mode >before.txt & " + probe + " " + c.crash +
                        " & echo status !ERRORLEVEL! & " + probe + " mode >after.txt"};
    Session session;
    session.start(options);
    ASSERT_EQ(session.waitExit(kWineTimeout), 0) << session.dump();
    const std::string said = "status " + std::to_string(c.status);
    int row = 1;
    while (row <= session.rows() && session.row(row) != said) ++row;
    ASSERT_LE(row, session.rows()) << session.dump();
    for (int column = 1; column <= static_cast<int>(said.size()); ++column)
      EXPECT_EQ(shown(session, row, column), (Shown{std::string(1, said[column - 1]), 7, 0}))
          << "column " << column;
    EXPECT_TRUE(session.cursor().visible);
    EXPECT_EQ(scratch.read("after.txt"), scratch.read("before.txt"));
    EXPECT_NE(scratch.read("before.txt"), "");
  }
}

TEST_F(WineE2eTest, ExitStatusesOfTheEnds) {
  struct Case {
    const char* name;
    std::string list;
    std::string comspec;  // for both builds, when not empty
    int status;
    std::string row2;  // the report line, or "" for none
  };
  const Case cases[] = {
      {"a count of 0 ends quietly", "0\r\nA.SCR\r\nD\r\n", "", 0, ""},
      {"an interpreter that cannot start", "1\r\nA.SCR\r\nD\r\n", "/no/such/interpreter.exe", 5,
       "Illegal function call in line No line number in module KELVOMA  at address"},
      {"a list that ends before its count", "5\r\nA.SCR\r\n", "", 0, ""},
      {"a count field of letters", "X\r\nA.SCR\r\nD\r\n", "", 0, ""},
      {"a read past the end", "1\r\nA.SCR\r\n", "", 62,
       "Input past end of file in line No line number in module KELVOMA  at address"},
      // Each interpreter says in its own words that the source is missing.
      {"a copy the interpreter fails to make", "1\r\nMISSING.SCR \r\nSCREEN.DAT\r\n", "", 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int status[2];
    Session windows, posix;
    for (int run = 0; run < 2; ++run) {
      Scratch scratch;
      scratch.write("kelvoma.cfg", c.list);
      Options options = run == 0 ? wineOptions(scratch) : kelvomaOptions(scratch);
      if (!c.comspec.empty()) {
        if (run == 0)
          options = withComspec(options, "C:" + c.comspec);
        else
          options = kelvomaOptions(scratch, {"COMSPEC=" + c.comspec});
      }
      options.stdinPath = "/dev/null";  // no key prompt
      Session& session = run == 0 ? windows : posix;
      session.start(options);
      status[run] = session.waitExit(kWineTimeout);
    }
    EXPECT_EQ(status[0], status[1]) << windows.dump() << posix.dump();
    if (c.row2.empty()) {
      EXPECT_EQ(status[0], c.status);
      continue;
    }
    EXPECT_EQ(status[0], c.status);
    const int row = windows.findRow(c.row2);
    EXPECT_NE(row, 0) << windows.dump();
    EXPECT_EQ(windows.row(row), posix.row(posix.findRow(c.row2)));
  }
}

// The options answer without the console, from either build: the same text,
// the same status.
TEST_F(WineE2eTest, OptionsAnswerAsOnPosix) {
  const struct {
    const char* name;
    std::string argument;
    int status;
    bool toErrors;
  } cases[] = {
      {"--version", "--version", 0, false},
      {"--help", "--help", 0, false},
      {"an unknown option", "--bogus", 2, true},
  };
  WineBatch windows;
  for (const auto& c : cases)
    windows.add("", c.argument,
                c.toErrors ? WineBatch::Output::fileWithErrors : WineBatch::Output::file);
  const std::vector<int> statuses = windows.run();
  for (std::size_t at = 0; at < std::size(cases); ++at) {
    const auto& c = cases[at];
    SCOPED_TRACE(c.name);
    Scratch scratch;
    Options options = kelvomaOptions(scratch);
    options.argv.push_back(c.argument);
    options.stdoutPath = scratch.file("out");
    if (c.toErrors) options.stderrPath = scratch.file("out");
    Session posix;
    posix.start(options);
    EXPECT_EQ(statuses[at], c.status);
    EXPECT_EQ(posix.waitExit(), c.status);
    EXPECT_EQ(windows.output(at), scratch.read("out"));
    EXPECT_FALSE(windows.output(at).empty());
  }
}

// --check under wine looks at each copy as cmd.exe reads it: quotes keep a
// blank in a name, a switch changes nothing, a join's every part is a source.
TEST_F(WineE2eTest, CheckFindsTheSourcesAsCmdDoes) {
  const struct {
    const char* name;
    std::string list;
    int status;
    std::string said;  // in the output, or "" when no problem is found
  } cases[] = {
      {"sources there", "2\r\nscreens\\noon.scr /Y \r\n\"A B.SCR\" \r\nSCREEN.DAT\r\n", 0, ""},
      {"a missing source", "1\r\nMISSING.SCR \r\nSCREEN.DAT\r\n", 4, "which cmd.exe does not find"},
      {"a missing part of a join", "1\r\nSCREENS\\NOON.SCR+NONE.SCR \r\nSCREEN.DAT\r\n", 4,
       "\"NONE.SCR\""},
      {"an unknown switch", "1\r\nSCREENS\\NOON.SCR /Q \r\nSCREEN.DAT\r\n", 4,
       "cmd.exe refuses it (Invalid switch)"},
      {"a missing destination directory", "1\r\nSCREENS\\NOON.SCR \r\nNODIR\\SCREEN.DAT\r\n", 4,
       "does not exist"},
      // cmd.exe would end the copy at the '&' and run "B.SCR": kelvoma.exe
      // hands it no second command, and every run ends with error 5.
      {"an ampersand in a name", "1\r\nA&B.SCR \r\nSCREEN.DAT\r\n", 5,
       "holds \"&\" outside quotes: what follows, \"B.SCR SCREEN.DAT\", runs after the copy as a "
       "second "
       "command; kelvoma.exe hands no command of more than one to cmd.exe"},
      {"a quoted ampersand", "1\r\n\"A&B.SCR\" \r\nSCREEN.DAT\r\n", 0, ""},
      // A printer device holds no copy, whatever the spooler does with it.
      {"a printer as the destination", "1\r\nSCREENS\\NOON.SCR \r\nlpt1.dat\r\n", 4,
       "the destination \"lpt1.dat\" cannot be written"},
  };
  std::vector<std::unique_ptr<Scratch>> trees;
  WineBatch checks;
  for (const auto& c : cases) {
    const Scratch& scratch = *trees.emplace_back(std::make_unique<Scratch>());
    writeScreens(scratch);
    scratch.write("A B.SCR", "a b\r\n");
    scratch.write("A&B.SCR", "a and b\r\n");
    scratch.write("kelvoma.cfg", c.list);
    checks.add(scratch.path(), "--check", WineBatch::Output::file);
  }
  const std::vector<int> statuses = checks.run();
  for (std::size_t at = 0; at < std::size(cases); ++at) {
    const auto& c = cases[at];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(statuses[at], c.status);
    const std::string out = checks.output(at);
    if (!c.said.empty()) {
      EXPECT_NE(out.find(c.said), std::string::npos) << out;
    }
    EXPECT_EQ(trees[at]->read("SCREEN.DAT"), "old\r\n");
  }
}

// A second command after '&' is never handed to cmd.exe: the check says so
// and ends with the run's error 5, and the run ends with it, PWNED.TXT
// never made and the destination as it was.
TEST_F(WineE2eTest, ASecondCommandIsNeverHandedToCmd) {
  Scratch scratch;
  writeScreens(scratch);
  scratch.write("kelvoma.cfg",
                "1\r\nSCREENS\\NOON.SCR SCREEN.DAT & echo INJECTED> PWNED.TXT & rem \r\n\r\n");
  Options check = wineOptions(scratch);
  check.argv.insert(check.argv.end(), {"--check", "--at", "12:00:00"});
  check.stdoutPath = scratch.file("out");
  Session checking;
  checking.start(check);
  EXPECT_EQ(checking.waitExit(kWineTimeout), 5);
  const std::string said = scratch.read("out");
  EXPECT_NE(said.find("problem: entry 1, \"SCREENS\\NOON.SCR SCREEN.DAT & echo INJECTED> "
                      "PWNED.TXT & rem \", "
                      "holds \"&\" outside quotes: what follows, \"echo INJECTED\", runs after "
                      "the copy as a second command; kelvoma.exe hands no command of more than "
                      "one to cmd.exe: a run that picks it ends with error 5"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("which kelvoma.exe does not hand to cmd.exe: it holds a second command"),
            std::string::npos)
      << said;
  Options run = wineOptions(scratch);
  run.stdinPath = "/dev/null";
  Session running;
  running.start(run);
  EXPECT_EQ(running.waitExit(kWineTimeout), 5) << running.dump();
  EXPECT_FALSE(scratch.exists("PWNED.TXT"));
  EXPECT_EQ(scratch.read("SCREEN.DAT"), "old\r\n");
}

/// Every file under `scratch` and its bytes, but for the test's own records.
std::map<std::string, std::string> filesIn(const Scratch& scratch) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.path())) {
    const std::string name = std::filesystem::relative(entry.path(), scratch.path()).string();
    if (entry.is_regular_file() && name != "wine.log" && name != "out")
      files[name] = scratch.read(name);
  }
  return files;
}

/// A copy of one list entry onto a destination, checked and then run by
/// wine's cmd.exe on the same tree: `written` (a path in the tree) should
/// then hold `holds`, every other file as it was; `holds` is "" when no copy
/// can put a screen there.
struct CheckedCopy {
  const char* name;
  std::string entry, destination;
  std::string written, holds;
};

void PrintTo(const CheckedCopy& c, std::ostream* out) {
  *out << c.name << ": copy " << c.entry << " " << c.destination;
}

/// The check's word against cmd.exe's deed, for each case on a tree of its
/// own: the check changes nothing, and it finds no problem exactly when the
/// run ends with status 0 having made the copy and changed nothing else.
/// Every check of the table runs in one cmd.exe, then every run in another.
void expectTheChecksForetellTheRuns(const std::vector<CheckedCopy>& cases) {
  std::vector<std::unique_ptr<Scratch>> trees;
  std::vector<std::map<std::string, std::string>> before;
  WineBatch checks, runs;
  for (const CheckedCopy& c : cases) {
    const Scratch& scratch = *trees.emplace_back(std::make_unique<Scratch>());
    writeScreens(scratch);
    ::mkdir(scratch.file("OUT").c_str(), 0755);
    scratch.write("A.SCR", "old\r\n");
    scratch.write("B.SCR", "bee\r\n");
    ASSERT_EQ(::link(scratch.file("SCREENS/NIGHT.SCR").c_str(), scratch.file("LINK.SCR").c_str()),
              0);
    ASSERT_EQ(::mkfifo(scratch.file("PIPE").c_str(), 0644), 0);
    scratch.write("kelvoma.cfg", "1\r\n" + c.entry + " \r\n" + c.destination + "\r\n");
    before.push_back(filesIn(scratch));
    checks.add(scratch.path(), "--check", WineBatch::Output::file);
    runs.add(scratch.path(), "");
  }

  const std::vector<int> verdicts = checks.run();
  std::vector<std::string> said;
  for (std::size_t at = 0; at < cases.size(); ++at) {
    SCOPED_TRACE(testing::PrintToString(cases[at]));
    said.push_back(checks.output(at));
    EXPECT_TRUE(verdicts[at] == 0 || verdicts[at] == 4) << verdicts[at] << "\n" << said[at];
    EXPECT_EQ(filesIn(*trees[at]), before[at]) << "the check changed the tree";
  }
  // Checks that gave no status: their cmd.exe did not end, and the runs' would not either.
  if (std::find(verdicts.begin(), verdicts.end(), -1) != verdicts.end()) return;

  const std::vector<int> statuses = runs.run();
  for (std::size_t at = 0; at < cases.size(); ++at) {
    const CheckedCopy& c = cases[at];
    SCOPED_TRACE(testing::PrintToString(c));
    std::map<std::string, std::string> expected = before[at];
    expected[c.written] = c.holds;
    const bool copied = statuses[at] == 0 && !c.holds.empty() && filesIn(*trees[at]) == expected;
    EXPECT_EQ(verdicts[at] == 0, copied)
        << "check " << verdicts[at] << ", run " << statuses[at] << "\n"
        << said[at];
  }
}

/// A table of cases, which one test runs with one wine start for its checks
/// and one for its runs; the tables run side by side.
struct CheckedCopies {
  const std::vector<CheckedCopy>* cases;
};

void PrintTo(const CheckedCopies& table, std::ostream* out) {
  *out << table.cases->size() << " cases";
}

class CheckForetellsCmd : public WineE2eTest,
                          public ::testing::WithParamInterface<CheckedCopies> {};

TEST_P(CheckForetellsCmd, OnTheSameTrees) { expectTheChecksForetellTheRuns(*GetParam().cases); }

std::string tableName(const ::testing::TestParamInfo<CheckedCopies>&) { return "EveryCase"; }

// Each copy cmd.exe refuses, or that leaves no copy of the screen behind,
// because the source is the file written, by any name cmd.exe takes as the
// same; and the copies beside them that do run.
const std::vector<CheckedCopy> kOntoItself = {
    {"the same name", "A.SCR", "A.SCR", "A.SCR", ""},
    {"another case", "a.scr", "A.SCR", "A.SCR", ""},
    {"through .\\", ".\\A.SCR", "A.SCR", "A.SCR", ""},
    {"through a directory and back", "A.SCR", "SCREENS\\..\\a.scr", "A.SCR", ""},
    {"with a trailing dot", "A.SCR", "A.SCR.", "A.SCR", ""},
    {"a hard link", "SCREENS\\NIGHT.SCR", "LINK.SCR", "LINK.SCR", ""},
    {"another file", "a.scr", "SCREEN.DAT", "SCREEN.DAT", "old\r\n"},
};
INSTANTIATE_TEST_SUITE_P(OntoItself, CheckForetellsCmd,
                         ::testing::Values(CheckedCopies{&kOntoItself}), tableName);

// A copy into a directory writes the source's name there, which is the
// source itself in the source's own directory.
const std::vector<CheckedCopy> kIntoItsOwnDirectory = {
    {"an empty destination line", "A.SCR", "", "A.SCR", ""},
    {"the current directory", "A.SCR", ".", "A.SCR", ""},
    {"the source's own directory", "SCREENS\\NOON.SCR", "screens", "SCREENS/NOON.SCR", ""},
    {"its own directory through .", "SCREENS\\NOON.SCR", "SCREENS\\.", "SCREENS/NOON.SCR", ""},
    {"into the current directory", "SCREENS\\NOON.SCR", "", "NOON.SCR", "noon\r\n"},
};
INSTANTIATE_TEST_SUITE_P(IntoItsOwnDirectory, CheckForetellsCmd,
                         ::testing::Values(CheckedCopies{&kIntoItsOwnDirectory}), tableName);

// A pattern and a join are each several sources, any of which may be the file
// written.
const std::vector<CheckedCopy> kPatternsAndJoins = {
    {"a pattern that matches the destination", "A.S?R", "A.SCR", "A.SCR", ""},
    {"a pattern into its own directory", "SCREENS\\*.SCR", "SCREENS", "SCREENS/NOON.SCR", ""},
    {"a later part of a join", "A.SCR+B.SCR", "b.scr", "B.SCR", ""},
    // A join copies text: an end-of-file byte after the last part.
    {"the first part of a join", "A.SCR+B.SCR", "a.scr", "A.SCR", "old\r\nbee\r\n\x1a"},
    {"a pattern into another directory", "SCREENS\\NO*.SCR", "OUT", "OUT/NOON.SCR", "noon\r\n"},
    {"into another directory", "SCREENS\\NOON.SCR", "OUT", "OUT/NOON.SCR", "noon\r\n"},
};
INSTANTIATE_TEST_SUITE_P(PatternsAndJoins, CheckForetellsCmd,
                         ::testing::Values(CheckedCopies{&kPatternsAndJoins}), tableName);

// A device is no screen to copy and keeps no copy: NUL, in any case, with an
// extension, in any directory, as the source or as the destination, and the
// system's own devices and FIFOs. A printer device (LPT1, PRN) is left out
// here: what cmd.exe's copy to it does under wine depends on wine's print
// spooler and how soon it answers, not on the copy, so the run's outcome is
// no fixed thing to hold the check to. The check's word on it (cmd.exe does
// not open the device) is tested without a run, in CheckFindsTheSourcesAsCmdDoes.
const std::vector<CheckedCopy> kDevices = {
    {"NUL as the source", "NUL", "SCREEN.DAT", "SCREEN.DAT", ""},
    {"nul with an extension", "Nul.Scr", "SCREEN.DAT", "SCREEN.DAT", ""},
    {"NUL in a directory", "SCREENS\\nul.txt", "SCREEN.DAT", "SCREEN.DAT", ""},
    {"NUL as the destination", "A.SCR", "NUL", "SCREEN.DAT", ""},
    {"the system's null device", "A.SCR", "Z:\\dev\\null", "SCREEN.DAT", ""},
    {"a FIFO no one reads", "A.SCR", "PIPE", "SCREEN.DAT", ""},
};
INSTANTIATE_TEST_SUITE_P(Devices, CheckForetellsCmd, ::testing::Values(CheckedCopies{&kDevices}),
                         tableName);

// Destinations cmd.exe writes no file under.
const std::vector<CheckedCopy> kNamesItCannotWrite = {
    {"a destination with wildcards", "A.SCR", "SCREEN.D?T", "SCREEN.DAT", ""},
    {"a destination of \"\"", "A.SCR", "\"\"", "SCREEN.DAT", ""},
    {"a byte no file name takes", "A.SCR", "\"SCREEN<1>.DAT\"", "SCREEN.DAT", ""},
    {"a quoted destination", "A.SCR", "\"SCREEN.DAT\"", "SCREEN.DAT", "old\r\n"},
};
INSTANTIATE_TEST_SUITE_P(NamesItCannotWrite, CheckForetellsCmd,
                         ::testing::Values(CheckedCopies{&kNamesItCannotWrite}), tableName);

// Pipes and redirections are cmd.exe's, as DOS's: output sent to NUL leaves
// the copy sound; a second program or another file written is a problem.
const std::vector<CheckedCopy> kPipesAndRedirections = {
    {"output to NUL", "A.SCR", "SCREEN.DAT >NUL", "SCREEN.DAT", "old\r\n"},
    {"a second program reads the output", "A.SCR", "SCREEN.DAT |more", "SCREEN.DAT", ""},
    {"output to another file", "A.SCR", "SCREEN.DAT >LOG.TXT", "SCREEN.DAT", ""},
};
INSTANTIATE_TEST_SUITE_P(PipesAndRedirections, CheckForetellsCmd,
                         ::testing::Values(CheckedCopies{&kPipesAndRedirections}), tableName);

}  // namespace
}  // namespace kelvoma::e2e
