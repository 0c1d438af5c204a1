// Whole runs of kelvoma on the in-memory platform: which entry is copied
// where, the quiet ends, the error report with its location and key prompt,
// the exit status, the interpreter call and the keyboard requests.
#include "picker/main_sequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "picker/random_choice.h"
#include "picker/sites.h"
#include "runtime/runtime.h"
#include "support/fake_platform.h"

namespace kelvoma {
namespace {

using testing::FakePlatform;

std::string reportLine(ErrorNumber number, std::uint16_t site) {
  return "\r\n" + errorReportLine(number, kCodeGroup, site) + "\r\n";
}

class MainSequenceTest : public ::testing::Test {
 protected:
  int run(const std::string& list) {
    system.files.contents["kelvoma.cfg"] = list;
    platform::Platform platform = system.platform();
    return runKelvoma(platform);
  }
  void redirectStdout() { system.facts.stdoutIsConsole = false; }
  /// The command the interpreter was given, "" when none ran.
  std::string command() const {
    if (system.processes.runs.empty()) return "";
    const auto& arguments = system.processes.runs.back().arguments;
    return arguments.size() == 2 ? arguments[1] : "<" + std::to_string(arguments.size()) + " args>";
  }

  FakePlatform system;
};

struct Outcome {
  const char* name;
  std::string list;
  platform::TimeOfDay clock;
  std::string command;  // "" for no interpreter run
  int status;
  std::uint16_t site = 0;  // where the error came from
};

// At 12:00:00 a count of 3 picks entry 2 and a count of 10 entry 6; at
// 00:00:00 a count of 3 picks entry 3.
const Outcome kOutcomes[] = {
    {"normal run",
     "3\r\nA.SCR \r\nB.SCR \r\nC.SCR \r\nDEST\r\n",
     {12, 0, 0, 0},
     "copy B.SCR DEST",
     0},
    {"pick is the last entry", "3\r\nA \r\nB \r\nC \r\nD", {0, 0, 0, 0}, "copy C D", 0},
    {"count 0", "0\r\nA \r\nB\r\n", {12, 0, 0, 0}, "", 0},
    {"empty first line", "\r\nA \r\nB\r\n", {12, 0, 0, 0}, "", 0},
    {"first line a word", "LIST\r\nA \r\nB\r\n", {12, 0, 0, 0}, "", 0},
    {"only the count line", "3\r\n", {12, 0, 0, 0}, "", 0},
    {"negative count", "-2\r\nA \r\nB \r\nC\r\n", {12, 0, 0, 0}, "", 0},
    {"pick beyond the list", "10\r\nA \r\nB\r\n", {12, 0, 0, 0}, "", 0},
    {"pick is the last line",
     "3\r\nA \r\nB \r\nC\r\n",
     {0, 0, 0, 0},
     "",
     62,
     site::readDestination},
    {"empty file", "", {12, 0, 0, 0}, "", 62, site::readCount},
    {"more entries than the count",
     "1\r\nA \r\nB \r\nC \r\nDEST\r\n",
     {12, 0, 0, 0},
     "copy A DEST",
     0},
    {"empty last line", "1\r\nA\r\n\r\n", {12, 0, 0, 0}, "copy A", 0},
    {"count then a word", "3 W \r\nB \r\nC \r\nD\r\n", {12, 0, 0, 0}, "copy B D", 0},
    {"no line end at the end", "1\r\nA \r\nD", {12, 0, 0, 0}, "copy A D", 0},
    {"end mark after the last line",
     "1\r\nA \r\nD\r\n\x1a"
     "GARBAGE\r\n",
     {12, 0, 0, 0},
     "copy A D",
     0},
    {"count overflows", "1E39\r\nA\r\n", {12, 0, 0, 0}, "", 6, site::readCount},
    {"type mark does not fit", "3.5%\r\nA\r\n", {12, 0, 0, 0}, "", 13, site::readCount},
    {"command too long to join",
     "1\r\n" + std::string(32763, 'x') + "\r\nD\r\n",
     {12, 0, 0, 0},
     "",
     5,
     site::joinEntry},
    {"command too long to run",
     "1\r\n" + std::string(120, 'x') + "\r\nD\r\n",
     {12, 0, 0, 0},
     "",
     5,
     site::runCommand},
};

TEST_F(MainSequenceTest, OutcomeByPick) {
  for (const Outcome& outcome : kOutcomes) {
    SCOPED_TRACE(outcome.name);
    system = FakePlatform();
    redirectStdout();
    system.clock.now = outcome.clock;
    EXPECT_EQ(run(outcome.list), outcome.status);
    EXPECT_EQ(command(), outcome.command);
    EXPECT_FALSE(system.files.anyOpen()) << "the list file is closed at every end";
    if (outcome.status != 0) {
      EXPECT_TRUE(system.output.bytes.ends_with(reportLine(outcome.status, outcome.site)))
          << system.output.bytes;
    }
    EXPECT_TRUE(system.display.restored);
    EXPECT_EQ(system.settings.log.back(), "putBack");
  }
}

TEST_F(MainSequenceTest, ThePickInALongListIsTheEntryOfThatNumber) {
  // Entries E0001 to E3000; some hold an LF or a NUL, which the counting
  // loop reads line by line, between runs of plain lines it takes at once.
  std::string list = "3000\r\n";
  for (int entry = 1; entry <= 3000; ++entry) {
    char name[16];
    std::snprintf(name, sizeof name, "E%04d", entry);
    list += name;
    list += entry % 97 == 0 ? "\n" : entry % 89 == 0 ? std::string(1, '\0') : "";
    list += entry % 2 == 0 ? " \r\n" : " \r";
  }
  list += "DEST\r\n";
  for (platform::TimeOfDay clock :
       {platform::TimeOfDay{0, 0, 0, 0}, platform::TimeOfDay{7, 30, 15, 50},
        platform::TimeOfDay{12, 0, 0, 0}, platform::TimeOfDay{23, 59, 59, 99}}) {
    RandomGenerator generator;
    generator.reseedGenerator(static_cast<double>(timeOfDaySeconds(clock)));
    auto pick = static_cast<int>(generator.pickEntryIndex(3000));
    char name[16];
    std::snprintf(name, sizeof name, "E%04d", pick);
    std::string expected = std::string("copy ") + name + (pick % 97 == 0 ? "\n" : "") + " DEST";
    for (std::size_t blockSize : {std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
      SCOPED_TRACE("entry " + std::to_string(pick) + ", blocks of " + std::to_string(blockSize));
      system = FakePlatform();
      redirectStdout();
      system.clock.now = clock;
      system.files.blockSize = blockSize;
      EXPECT_EQ(run(list), 0);
      EXPECT_EQ(command(), expected);
    }
  }
}

TEST_F(MainSequenceTest, TheCountStopsAtTheTopOfASingle) {
  // A Single counts lines up to 2^24, then stays there. A list of plain
  // lines past that many, which the counting loop takes in runs, then lines
  // it takes one by one; the count of each case is found for a clock reading
  // whose pick is the wanted line: a line below the top, the top itself, and
  // one past it, which the count never reaches, so that the list runs out.
  constexpr int kTop = 1 << 24;
  struct Case {
    float pick;
    const char* command;
  };
  const Case cases[] = {{kTop - 2.0f, "copy BELOW DEST"},
                        {static_cast<float>(kTop), "copy TOP DEST"},
                        {kTop + 4.0f, ""}};
  std::string entries;
  entries.reserve(2 * (kTop + 8));
  for (int line = 1; line <= kTop + 2; ++line)
    entries += line == kTop - 2 ? "BELOW \r" : line == kTop ? "TOP \r" : "a\r";
  for (int line = kTop + 3; line <= kTop + 6; ++line) entries += "PAST\n \r";
  entries += "DEST\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE("pick " + std::to_string(c.pick));
    // The count and the clock reading that give this pick.
    float count = 0;
    platform::TimeOfDay clock{};
    for (int minute = 0; minute < 24 * 60 && count == 0; ++minute) {
      clock = {minute / 60, minute % 60, 0, 0};
      RandomGenerator probe;
      probe.reseedGenerator(static_cast<double>(timeOfDaySeconds(clock)));
      float random = probe.nextRandom();
      if (random < 0.25f) continue;
      float candidate = (c.pick + 1) / random;
      for (int step = 0; step < 64 && count == 0;
           ++step, candidate = std::nextafter(candidate, 0.0f)) {
        RandomGenerator generator;
        generator.reseedGenerator(static_cast<double>(timeOfDaySeconds(clock)));
        if (generator.pickEntryIndex(candidate) == c.pick) count = candidate;
      }
    }
    ASSERT_NE(count, 0) << "no clock reading gives the pick";
    char countField[32];
    std::snprintf(countField, sizeof countField, "%.9g\r\n", static_cast<double>(count));
    system = FakePlatform();
    redirectStdout();
    system.clock.now = clock;
    EXPECT_EQ(run(countField + entries), 0);
    EXPECT_EQ(command(), c.command);
  }
}

TEST_F(MainSequenceTest, TheEntryAndTheDestinationSurviveEveryBlockBoundary) {
  // At 12:00:00 a count of 3 picks entry 2. The chosen entry and the last
  // line are kept while later reads fill the buffer anew.
  const std::string list =
      "3\r\nA.SCR \r\nBB.SCR \r\nCCC.SCR \r\n" + std::string(30, 'x') + "\r\n\r\nD:\\DEST.DAT\r\n";
  for (std::size_t blockSize = 1; blockSize <= list.size() + 1; ++blockSize) {
    SCOPED_TRACE("blocks of " + std::to_string(blockSize));
    system = FakePlatform();
    system.clock.now = {12, 0, 0, 0};
    system.files.blockSize = blockSize;
    EXPECT_EQ(run(list), 0);
    EXPECT_EQ(command(), "copy BB.SCR D:\\DEST.DAT");
  }
}

TEST_F(MainSequenceTest, MissingListOnTheConsoleReportsAndWaitsForAKey) {
  system.display.cursorRow = 0;
  EXPECT_EQ(run(""), 62);  // the file exists but is empty
  system = FakePlatform();
  platform::Platform platform = system.platform();
  EXPECT_EQ(runKelvoma(platform), 53);
  EXPECT_EQ(system.output.bytes,
            reportLine(53, site::openList) + "\r\nHit any key to return to system\r\n");
  EXPECT_EQ(
      system.output.bytes.substr(0, 81),
      "\r\nFile not found in line No line number in module KELVOMA  at address 1000:0020\r\n");
  // The type-ahead is discarded, then one key is read.
  EXPECT_EQ(system.keyboard.log, (std::vector<std::string>{"discard", "key"}));
  EXPECT_GT(system.clock.pausedMs, 0);
  // Row 1 empty, report on row 2, prompt on row 4: the cursor ends on row 5.
  EXPECT_EQ(system.display.cursorRow, 5);
  EXPECT_EQ(system.display.cursorColumn, 1);
}

TEST_F(MainSequenceTest, NoKeyPromptUnlessBothHandlesAreTheConsole) {
  for (bool stdoutConsole : {false, true}) {
    system = FakePlatform();
    system.facts.stdoutIsConsole = stdoutConsole;
    system.facts.stdinIsConsole = false;
    platform::Platform platform = system.platform();
    EXPECT_EQ(runKelvoma(platform), 53);
    EXPECT_EQ(system.output.bytes, reportLine(53, site::openList));
    EXPECT_EQ(system.keyboard.keysRead, 0);
  }
}

TEST_F(MainSequenceTest, ErrorAfterTheReportLandsBelowIt) {
  system.processes.startError = 5;  // the interpreter is missing
  EXPECT_EQ(run("1\r\nA \r\nD\r\n"), 5);
  // Five report rows, cursor on row 6: the error's line end leaves row 6
  // empty and the report line lands on row 7.
  EXPECT_EQ(system.display.rowText(5).size(), 68u);
  EXPECT_TRUE(system.output.bytes.starts_with(reportLine(5, site::runCommand)));
  EXPECT_EQ(system.display.log,
            (std::vector<std::string>{"begin", "handOver", "takeBack", "restore"}));
  // The settings were put back for the interpreter; after it kelvoma's own
  // noted ones hold again, whatever the interpreter left.
  EXPECT_EQ(system.settings.log,
            (std::vector<std::string>{"note", "running", "putBack", "running", "putBack"}));
}

TEST_F(MainSequenceTest, InterpreterGetsSlashCAndTheCommandAsOneArgument) {
  system.processes.env = {"comspec=/lower", "PATH=/bin", "COMSPEC=/rec ", "COMSPEC=/second"};
  EXPECT_EQ(run("1\r\nA B;C|D \r\n\"E\" F\r\n"), 0);
  ASSERT_EQ(system.processes.runs.size(), 1u);
  EXPECT_EQ(system.processes.runs[0].path, "/rec ");  // exact, first, untrimmed
  EXPECT_EQ(system.processes.runs[0].arguments,
            (std::vector<std::string>{"/C", "copy A B;C|D \"E\" F"}));

  system = FakePlatform();
  EXPECT_EQ(run("1\r\nA \r\nD\r\n"), 0);
  EXPECT_EQ(system.processes.runs[0].path, system.processes.bundled);
}

TEST_F(MainSequenceTest, CommandLengthLimitIs124Bytes) {
  // "copy " + entry + "D": 124 bytes run, 125 bytes refused before anything.
  EXPECT_EQ(run("1\r\n" + std::string(118, 'x') + "\r\nD\r\n"), 0);
  EXPECT_EQ(command().size(), 124u);

  system = FakePlatform();
  redirectStdout();
  EXPECT_EQ(run("1\r\n" + std::string(119, 'x') + "\r\nD\r\n"), 5);
  EXPECT_TRUE(system.processes.runs.empty());
  EXPECT_EQ(system.settings.log, (std::vector<std::string>{"note", "running", "putBack"}));
  EXPECT_EQ(system.signals.withdrawals, 1);  // only by the end
}

TEST_F(MainSequenceTest, EmptyCommandStartsTheInterpreterWithoutArguments) {
  platform::Platform platform = system.platform();
  Runtime runtime(platform);
  runtime.runThroughInterpreter("");
  ASSERT_EQ(system.processes.runs.size(), 1u);
  EXPECT_TRUE(system.processes.runs[0].arguments.empty());
}

TEST_F(MainSequenceTest, WhileTheInterpreterRunsItOwnsTheTerminal) {
  bool checked = false;
  system.processes.whileRunning = [&] {
    checked = true;
    EXPECT_FALSE(system.signals.installed);
    EXPECT_TRUE(system.display.handedOver);
    EXPECT_EQ(system.settings.log.back(), "putBack");
    EXPECT_TRUE(system.files.anyOpen()) << "the list stays open while the command runs";
    // A break now is not seen by the program.
    system.signals.press(&platform::KeyRequests::breakRequest);
  };
  EXPECT_EQ(run("1\r\nA \r\nD\r\n"), 0);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(system.signals.installed == false);
  EXPECT_EQ(system.signals.installs, 2);
}

TEST_F(MainSequenceTest, CursorLeftOnTheKeyLineScrollsTheViewport) {
  system.display.cursorLeft = platform::CursorPosition{25, 17};
  EXPECT_EQ(run("1\r\nA \r\nD\r\n"), 0);
  EXPECT_EQ(system.display.scrolls, 1);
  EXPECT_EQ(system.display.cursorRow, 24);
  EXPECT_EQ(system.display.cursorColumn, 1);

  system = FakePlatform();
  system.display.cursorLeft = platform::CursorPosition{7, 1};
  EXPECT_EQ(run("1\r\nA \r\nD\r\n"), 0);
  EXPECT_EQ(system.display.scrolls, 0);
  EXPECT_EQ(system.display.cursorRow, 7);
}

TEST_F(MainSequenceTest, BreakDuringTheCountingLoop) {
  system.files.blockSize = 1;
  system.files.onRead = [&](int read) {
    if (read == 6) system.signals.press(&platform::KeyRequests::breakRequest);
  };
  EXPECT_EQ(run("3\r\nA \r\nB \r\nC \r\nD\r\n"), kBreakExitStatus);
  EXPECT_TRUE(system.processes.runs.empty());
  EXPECT_EQ(system.output.bytes, "*Break*\r\nHit any key to return to system\r\n");
  // Type-ahead discarded before "*Break*", and again by the key prompt.
  EXPECT_EQ(system.keyboard.log, (std::vector<std::string>{"discard", "discard", "key"}));
  EXPECT_FALSE(system.signals.installed);
  EXPECT_FALSE(system.files.anyOpen());
}

// One statement that reads for long (a line of NULs, which are dropped,
// over many blocks): the system breaks each read off while a request is
// pending, and the request is taken there, inside the statement.
TEST_F(MainSequenceTest, KeysAreTakenWhileOneStatementReadsLong) {
  const std::string list = "1\r\nA" + std::string(64 * 1024, '\0') + " \r\nD\r\n";
  const int blocks = 64 * 1024 / 512;
  system.files.breakOffFor = &system.signals;

  int readAtBreak = 0;
  system.files.onRead = [&](int read) {
    if (read == 10) system.signals.press(&platform::KeyRequests::breakRequest);
    if (system.output.bytes.empty()) readAtBreak = read;
  };
  EXPECT_EQ(run(list), kBreakExitStatus);
  EXPECT_EQ(system.output.bytes, "*Break*\r\nHit any key to return to system\r\n");
  EXPECT_EQ(readAtBreak, 10);  // nothing read after the break request
  EXPECT_TRUE(system.processes.runs.empty());

  system = FakePlatform();
  system.files.breakOffFor = &system.signals;
  int readsWhenPaused = 0;
  system.files.onRead = [&](int read) {
    if (read == 10) system.signals.press(&platform::KeyRequests::pauseRequest);
  };
  system.keyboard.onPausedWait = [&](const std::atomic<bool>&) {
    readsWhenPaused = system.files.readCount;
    return true;  // a key ends the pause
  };
  EXPECT_EQ(run(list), 0);
  EXPECT_EQ(readsWhenPaused, 10);
  EXPECT_GT(system.files.readCount, blocks);
  EXPECT_EQ(command(), "copy A D");
}

TEST_F(MainSequenceTest, PauseHoldsUntilAKeyAndABreakWhilePausedResumes) {
  int waits = 0;
  system.files.blockSize = 1;
  system.files.onRead = [&](int read) {
    if (read == 4) system.signals.press(&platform::KeyRequests::pauseRequest);
  };
  system.keyboard.onPausedWait = [&](const std::atomic<bool>&) {
    ++waits;
    // While paused the interrupt key records a pause request: it resumes.
    if (waits == 2) system.signals.press(&platform::KeyRequests::pauseRequest);
    return false;
  };
  EXPECT_EQ(run("1\r\nA \r\nD\r\n"), 0);
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(command(), "copy A D");
}

TEST_F(MainSequenceTest, PrintEchoSendsTheReportToThePrinter) {
  system.files.onRead = [&](int read) {
    if (read == 1) system.signals.press(&platform::KeyRequests::echoRequest);
  };
  EXPECT_EQ(run("1\r\nA\r\n D\r\n"), 0);
  std::string rule(68, static_cast<char>(205));
  EXPECT_EQ(system.printer.bytes,
            "New screen is located in: D\r\nIt contains:A\r\n" + rule + "\r\n" +
                "Remember to get our productions from Marbelquintos (+99) 51 62 80 17\r\n" + rule +
                "\r\n");
  EXPECT_TRUE(system.printer.closed);
}

TEST_F(MainSequenceTest, PrinterFailureIsDeviceIoError) {
  system.printer.failWith = 57;
  system.printer.failAfterBytes = 10;
  system.files.onRead = [&](int read) {
    if (read == 1) system.signals.press(&platform::KeyRequests::echoRequest);
  };
  EXPECT_EQ(run("1\r\nA\r\n D\r\n"), 57);
  // Ten bytes reached the printer; the eleventh was shown, then the write failed.
  EXPECT_EQ(system.display.rowText(1), "New screen");
  EXPECT_EQ(system.printer.bytes, "New screen");
}

// Standard error: a missing list named where the report went elsewhere (in
// the -C directory when there is one), an error of the copy command named
// as the command's, and a list saved the Unix way (LF line ends, a
// byte-order mark) pointed to the check at every end, whatever standard
// output is: a quiet one, an error one, one that copies. A DOS list gives
// no hint.
TEST_F(MainSequenceTest, StandardErrorNamesTheListAndHintsAtUnixLists) {
  const std::string lf = "kelvoma: kelvoma.cfg: lines end in LF, not CR LF; see kelvoma --check\n";
  const std::string bom =
      "kelvoma: kelvoma.cfg: starts with a byte-order mark; see kelvoma --check\n";
  const std::string longEntry(130, 'A');
  const struct {
    const char* name;
    const char* list;  // null: no list
    std::string directory;
    bool redirected;
    platform::TimeOfDay clock;
    bool copies;
    std::string errors;
  } cases[] = {
      {"no list, redirected",
       nullptr,
       "",
       true,
       {12, 0, 0, 0},
       false,
       "kelvoma: kelvoma.cfg: File not found (error 53)\n"},
      {"no list in a directory",
       nullptr,
       "srv/d",
       true,
       {12, 0, 0, 0},
       false,
       "kelvoma: srv/d/kelvoma.cfg: File not found (error 53)\n"},
      {"no list, on the screen", nullptr, "", false, {12, 0, 0, 0}, false, ""},
      {"LF ends: quiet", "3\nA\nB\nC\nDEST\n", "", false, {12, 0, 0, 0}, false, lf},
      {"LF ends: quiet, redirected", "3\nA\nB\nC\nDEST\n", "", true, {3, 0, 0, 0}, false, lf},
      {"LF ends in a directory",
       "3\nA\nB\nC\nDEST\n",
       "srv/d/",
       true,
       {3, 0, 0, 0},
       false,
       "kelvoma: srv/d/kelvoma.cfg: lines end in LF, not CR LF; see kelvoma -C srv/d/ --check\n"},
      {"an LF first, input past end",
       "3\nX\r\nA \r\nB \r\nC\r\n",
       "",
       true,
       {0, 0, 0, 0},
       false,
       "kelvoma: kelvoma.cfg: Input past end of file (error 62)\n" + lf},
      {"an LF first, input past end on the screen",
       "3\nX\r\nA \r\nB \r\nC\r\n",
       "",
       false,
       {0, 0, 0, 0},
       false,
       lf},
      {"an LF first, and the run copies",
       "1\nA\r\nB\r\nDEST\r\n",
       "",
       false,
       {12, 0, 0, 0},
       true,
       lf},
      {"byte-order mark: count 0",
       "\xEF\xBB\xBF"
       "3\r\nA\r\nB\r\nC\r\nDEST\r\n",
       "",
       false,
       {12, 0, 0, 0},
       false,
       bom},
      {"DOS list, count 0", "0\r\nA\r\nDEST\r\n", "", false, {12, 0, 0, 0}, false, ""},
      {"DOS list, the command too long",
       nullptr,
       "",
       true,
       {12, 0, 0, 0},
       false,
       "kelvoma: copy command: Illegal function call (error 5)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    system.files.contents.clear();
    system.errors.bytes.clear();
    system.processes.runs.clear();
    system.facts.stdoutIsConsole = !c.redirected;
    system.clock.now = c.clock;
    platform::Platform platform = system.platform();
    if (c.list) system.files.contents["kelvoma.cfg"] = c.list;
    if (std::string_view(c.name).ends_with("too long"))
      system.files.contents["kelvoma.cfg"] = "1\r\n" + longEntry + "\r\nDEST\r\n";
    runKelvoma(platform, c.directory);
    EXPECT_EQ(!command().empty(), c.copies);
    EXPECT_EQ(system.errors.bytes, c.errors);
  }
}

}  // namespace
}  // namespace kelvoma
