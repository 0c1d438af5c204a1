// The list check on the in-memory platform: what it says about lists that
// runs copy from, do nothing with, fail on or surprise with; its exit
// statuses; and the pick it names for a time of day, held against a real
// run of the main sequence at that time.
#include "picker/list_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picker/check_faults.h"
#include "picker/check_findings.h"
#include "picker/main_sequence.h"
#include "support/fake_copy_preview.h"
#include "support/fake_platform.h"

namespace kelvoma {
namespace {

using testing::FakeCopyPreviewer;
using testing::FakeFiles;
using testing::FakeOutput;
using ::testing::HasSubstr;
using ::testing::Not;

// Feeds lists to checkList through in-memory files, output and copy preview, then looks for
// phrases in the text it wrote and compares the status it returned. Most tests go through the
// fixture's check(), which stores the list as kelvoma.cfg and leaves the output to pile up, so a
// test that checks several lists clears output.bytes before each one. The time-of-day test also
// runs the main sequence on a fresh platform and uses what that run did as the expected answer.
// The last test calls shownBytes directly.
const std::string kGoodList = "3\r\nA.SCR \r\nB.SCR \r\nC.SCR \r\nDEST\r\n";

class ListCheckTest : public ::testing::Test {
 protected:
  // The sources carry no trailing blank although the entries in the lists do: the blank only
  // separates the source from the destination in the joined command.
  ListCheckTest() { copies.sources = {"A.SCR", "B.SCR", "C.SCR"}; }

  // Replaces the list of any earlier call but does not clear the output. Without a time, no pick
  // is asked for. The list is always written, so a missing file cannot be tested through here.
  int check(const std::string& list, std::optional<platform::TimeOfDay> at = std::nullopt) {
    files.contents["kelvoma.cfg"] = list;
    ListCheckServices services{files, output, copies, true};
    return checkList(services, at);
  }

  FakeFiles files;
  FakeOutput output;
  FakeCopyPreviewer copies;
};

// One list with the status expected for it. Each part in said must occur somewhere in the output;
// their order is not checked, and other text may surround them.
struct CheckCase {
  const char* name;
  std::string list;
  int status;
  std::vector<std::string> said;  ///< lines or parts of lines of the output
};

// For 124 this gives 114 X and a blank, 115 bytes, and 5 + 115 + 4 = 124. commandLength must be at
// least 10, or the unsigned subtraction wraps round to a huge length.
std::string longEntry(std::size_t commandLength) {
  // "copy " + entry + "DEST" (4 bytes): an entry of commandLength - 9 bytes,
  // ending in a blank.
  return std::string(commandLength - 10, 'X') + " ";
}

const CheckCase kCases[] = {
    {"a good list",
     kGoodList,
     0,
     {"  count        3\n", "  entry lines  3\n", "  destination  \"DEST\"\n",
      "No problems found.\n"}},
    {"a Ctrl-Z after the last line and CR alone as line ends",
     "3\rA.SCR \rB.SCR \rC.SCR \rDEST\r\x1a",
     0,
     {"No problems found.\n"}},
    {"LF line ends",
     "3\nA.SCR \nB.SCR \nC.SCR \nDEST\n",
     kCheckProblemsStatus,
     {"problem: 5 line ends are a lone LF", "  entry lines  0\n"}},
    {"a UTF-8 byte-order mark",
     "\xEF\xBB\xBF" + kGoodList,
     kCheckProblemsStatus,
     {"problem: the list starts with a UTF-8 byte-order mark", "reads as 0",
      "problem: the count is 0: every run ends at once"}},
    {"a count larger than the entries",
     "5\r\nA.SCR \r\nB.SCR \r\nC.SCR \r\nDEST\r\n",
     kCheckProblemsStatus,
     {"problem: the count is 5 but 3 entry lines follow: of the runs over a day, 20.0% end "
      "quietly with no copy, and 20.0% end with error 62 \"Input past end of file\"\n"}},
    // Every run copies: entries no run picks are a note, not a problem.
    {"a count smaller than the entries",
     "2\r\nA.SCR \r\nB.SCR \r\nC.SCR \r\nDEST\r\n",
     0,
     {"note: the count is 2 but 3 entry lines follow: 1 of the 3 entries is never picked (the "
      "first is entry 3)\n",
      "No problems found.\n"}},
    {"a count far larger than the entries: a rare error is not 0.0%",
     "65537\r\nA.SCR \r\nB.SCR \r\nC.SCR \r\nDEST\r\n",
     kCheckProblemsStatus,
     {"of the runs over a day, over 99.9% end quietly with no copy, and under 0.1% end with "
      "error 62"}},
    {"a count with no entry line after it",
     "3\r\n",
     kCheckProblemsStatus,
     {"  destination  none", "100.0% end quietly"}},
    {"a missing blank",
     "3\r\nA.SCR \r\nB.SCR\r\nC.SCR \r\nDEST\r\n",
     kCheckProblemsStatus,
     {"problem: entry 2, \"B.SCR\", and the destination join without a blank between them: the "
      "command is \"copy B.SCRDEST\"\n"}},
    {"the blank at the start of the destination",
     "3\r\nA.SCR\r\nB.SCR\r\nC.SCR\r\n DEST\r\n",
     0,
     {"  destination  \" DEST\"\n", "No problems found.\n"}},
    {"a command of 124 bytes",
     "1\r\n" + longEntry(124) + "\r\nDEST\r\n",
     kCheckProblemsStatus,
     {"names \"XXXX"}},
    // Every run ends with the same error: the check ends with its number.
    {"a command of 125 bytes",
     "1\r\n" + longEntry(125) + "\r\nDEST\r\n",
     kIllegalFunctionCall,
     {"makes a command of 125 bytes, more than 124: a run that picks it ends with error 5 "
      "\"Illegal function call\"\n"}},
    {"a command past the longest string",
     "1\r\n" + std::string(32762, 'A') + "\r\nD\r\n",
     kIllegalFunctionCall,
     {"and the destination make a command of 32768 bytes, more than 32767: a run that picks it "
      "ends with error 5 \"Illegal function call\", reported as \"Illegal function call in line "
      "No line number in module KELVOMA  at address 1000:0084\"\n"}},
    {"a missing source",
     "3\r\nA.SCR \r\nGONE.SCR \r\nC.SCR \r\nDEST\r\n",
     kCheckProblemsStatus,
     {"problem: entry 2, \"GONE.SCR \", names \"GONE.SCR\", which kelvoma-command does not find "
      "from the current directory\n",
      "1 problem found.\n"}},
    {"too many names",
     "1\r\nMY SCREEN.SCR \r\nDEST\r\n",
     kCheckProblemsStatus,
     {"kelvoma-command refuses it (Too many parameters)"}},
    {"a lone LF inside an entry line",
     "1\r\nsub\\A.SCR \nB.SCR \r\nDEST\r\n",
     kCheckProblemsStatus,
     {"problem: entry 1, \"sub\\A.SCR <LF>B.SCR \", makes a command with a line end inside it, "
      "\"copy sub\\A.SCR <LF>B.SCR DEST\"; kelvoma-command refuses it (Syntax error) and copies "
      "nothing\n"}},
    {"control bytes in a name",
     "1\r\nA.SCR \r\nDE\tST\x1b[2J\r\n",
     kCheckProblemsStatus,
     {"  destination  \"DE<TAB>ST<ESC>[2J\"\n"}},
};

TEST_F(ListCheckTest, SaysWhatRunsMakeOfTheList) {
  for (const CheckCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Without this, a phrase left by an earlier case could satisfy a later one.
    output.bytes.clear();
    EXPECT_EQ(check(c.list), c.status);
    for (const std::string& part : c.said) EXPECT_THAT(output.bytes, HasSubstr(part));
    // Control bytes from the list must come out as names such as <ESC>; a raw one would let the
    // list's text steer the terminal.
    EXPECT_EQ(output.bytes.find('\x1b'), std::string::npos) << "an ESC byte reached the output";
    EXPECT_FALSE(files.anyOpen());
  }
  // A command of 124 bytes is one a run hands on.
  output.bytes.clear();
  // In the table the 124-byte command is reported only because its source is missing. Adding the
  // name, the 114 X without the blank, leaves its length as the only thing in question, and status
  // 0 shows that 124 is still within the limit.
  copies.sources.insert(longEntry(124).substr(0, 114));
  EXPECT_EQ(check("1\r\n" + longEntry(124) + "\r\nDEST\r\n"), 0) << output.bytes;
}

TEST_F(ListCheckTest, DestinationThatCannotBeReplacedIsAProblem) {
  const struct {
    CopyOutcome target;
    Refusal reason;
    const char* said;
  } kTargets[] = {
      {CopyOutcome::pathNotFound, Refusal::none,
       "problem: the destination's directory \"SCREENS\" does not exist"},
      {CopyOutcome::accessDenied, Refusal::directoryNotWritable,
       "problem: the destination's directory \"SCREENS\" cannot be written"},
      {CopyOutcome::accessDenied, Refusal::none,
       "problem: the destination \"DEST\" cannot be written"},
  };
  copies.targetDirectory = "SCREENS";
  for (const auto& [target, reason, said] : kTargets) {
    SCOPED_TRACE(said);
    copies.target = target;
    copies.targetReason = reason;
    output.bytes.clear();
    EXPECT_EQ(check(kGoodList), kCheckProblemsStatus);
    EXPECT_THAT(output.bytes, HasSubstr(said));
    // Said once for the list, not once for each entry.
    EXPECT_EQ(output.bytes.find(said), output.bytes.rfind(said));
  }
}

TEST_F(ListCheckTest, EntriesNoRunPicksAreNotChecked) {
  // Entry 3 lies beyond the count: its source is not looked for.
  EXPECT_EQ(check("2\r\nA.SCR \r\nB.SCR \r\nNOTHERE \r\nDEST\r\n"), 0);
  EXPECT_THAT(output.bytes, Not(HasSubstr("NOTHERE\", which")));
  for (const std::string& command : copies.commands)
    EXPECT_THAT(command, Not(HasSubstr("NOTHERE")));
}

// The count equals the number of entries and each entry ends in a blank, so missing sources are
// the only problems. Ten are reported singly and the other 20 share one line, which makes the 11
// problems of the total.
TEST_F(ListCheckTest, ManyProblemsOfOneKindAreCounted) {
  std::string list = "30\r\n";
  for (int i = 0; i < 30; ++i) list += "GONE" + std::to_string(i) + " \r\n";
  EXPECT_EQ(check(list + "DEST\r\n"), kCheckProblemsStatus);
  EXPECT_THAT(output.bytes, HasSubstr("problem: 20 more entries name sources that cannot be read"));
  EXPECT_THAT(output.bytes, HasSubstr("11 problems found."));
}

TEST_F(ListCheckTest, UnreadableListGivesTheErrorOfARun) {
  struct Unreadable {
    const char* name;
    // No value means that the file does not exist (error 53); an empty string means a file with
    // nothing in it (error 62).
    std::optional<std::string> list;
    // The error number a run would end with, except in the last case, where the run ends before it
    // reaches the long line and the list merely has a problem.
    int status;
    const char* said;
  };
  const Unreadable kUnreadable[] = {
      {"no list", std::nullopt, 53, "kelvoma.cfg cannot be opened: error 53 \"File not found\""},
      {"an empty list", "", 62, "holds no count"},
      {"a count too large", "1E39\r\n", 6, "error 6 \"Overflow\""},
      {"a line of 32,767 bytes", "1\r\n" + std::string(32767, 'A') + "\r\nDEST\r\n", 5,
       "cannot be read at line 1 after the count field: error 5 \"Illegal function call\""},
      // A run with a count of 0 reads no line: that is not the run's error.
      {"a line of 32,767 bytes after a count of 0",
       "0\r\nA.SCR \r\n" + std::string(32767, 'A') + "\r\nDEST\r\n", kCheckProblemsStatus,
       "problem: line 2 after the count field cannot be read (error 5"},
  };
  for (const Unreadable& c : kUnreadable) {
    SCOPED_TRACE(c.name);
    files.contents.clear();
    output.bytes.clear();
    if (c.list) files.contents["kelvoma.cfg"] = *c.list;
    // Calls checkList directly because check() would create the file that the first case needs to
    // be absent.
    ListCheckServices services{files, output, copies, true};
    EXPECT_EQ(checkList(services, std::nullopt), c.status);
    EXPECT_THAT(output.bytes, HasSubstr(c.said));
    EXPECT_FALSE(files.anyOpen());
  }
}

// A previewer that follows the interpreter's own plan gives every fault with
// its message; the run at a time ends with the first of them.
TEST_F(ListCheckTest, PickAtATimeEndsWithTheFirstFault) {
  struct Planned : platform::CopyPreviewer {
    platform::CopyPreview preview(std::string_view) override {
      platform::CopyPreview preview;
      for (const char* message : {"File not found - A.SCR", "Invalid drive specification"}) {
        CopyFault fault;
        fault.part = CopyFault::Part::source;
        fault.kind = CopyOutcome::sourceNotFound;
        fault.message = message;
        preview.faults.push_back(fault);
      }
      return preview;
    }
  } planned;
  files.contents["kelvoma.cfg"] = "1\r\nA.SCR \r\nDEST\r\n";
  ListCheckServices services{files, output, planned, true};
  checkList(services, platform::TimeOfDay{12, 0, 0, 0});
  EXPECT_THAT(output.bytes, HasSubstr("which kelvoma-command ends with \"File not found - A.SCR\","
                                      " copying nothing: the run ends with status 3."));
}

// Under -C DIR the check names the list inside DIR, its bytes shown so that
// they cannot drive the terminal.
TEST_F(ListCheckTest, ADirectoryOfItsOwnIsNamedWithTheList) {
  files.contents["kelvoma.cfg"] = kGoodList;
  ListCheckServices services{files, output, copies, true, nullptr, "srv/\x1b[2Jbbs"};
  EXPECT_EQ(checkList(services, std::nullopt), 0);
  EXPECT_THAT(output.bytes, HasSubstr("srv/<ESC>[2Jbbs/kelvoma.cfg, as a run reads it:\n"));
  files.contents.clear();
  output.bytes.clear();
  EXPECT_EQ(checkList(services, std::nullopt), 53);
  EXPECT_THAT(output.bytes, HasSubstr("srv/<ESC>[2Jbbs/kelvoma.cfg cannot be opened"));
}

// The pick that --at names is the pick of a run at that time: for lists that
// copy, end quietly and end with error 62, at times spread over the day, the
// check and a run of the main sequence on the same list agree.
TEST_F(ListCheckTest, PickAtATimeIsThePickOfARunAtThatTime) {
  // With a count of 10 and six lines after it, picks 1 to 5 copy, pick 6 is the last line and
  // gives error 62, and picks 7 to 10 end quietly. The fractional and negative counts hold the
  // check to the run's own arithmetic.
  const std::string kLists[] = {
      kGoodList,
      "5\r\nA.SCR \r\nB.SCR \r\nC.SCR \r\nDEST\r\n",
      "2.5\r\nA.SCR \r\nB.SCR \r\nC.SCR \r\nDEST\r\n",
      "-3\r\nA.SCR \r\nB.SCR \r\nDEST\r\n",
      "10\r\nA.SCR \r\nB.SCR \r\nC.SCR \r\nD.SCR \r\nE.SCR \r\nDEST\r\n",
  };
  int copiesSeen = 0, quietSeen = 0, pastEndSeen = 0;
  for (const std::string& list : kLists) {
    // Steps of 37 minutes give 39 times for each list and, as 37 shares no factor with 60, keep
    // changing the minute within the hour.
    for (int minute = 0; minute < 24 * 60; minute += 37) {
      // The remainders keep seconds and hundredths in range while varying them: minute 703 becomes
      // 11:43:54.24.
      platform::TimeOfDay at{minute / 60, minute % 60, minute % 59, minute % 97};
      SCOPED_TRACE(list + " at minute " + std::to_string(minute));
      // A new platform for each time, so that any interpreter call recorded below belongs to this
      // run.
      testing::FakePlatform system;
      system.files.contents["kelvoma.cfg"] = list;
      system.clock.now = at;
      platform::Platform platform = system.platform();
      int status = runKelvoma(platform);

      output.bytes.clear();
      // The status is not compared: it judges the list as a whole, whereas this test is about the
      // pick named in the output.
      check(list, at);
      if (!system.processes.runs.empty()) {
        ++copiesSeen;
        // Argument 0 is the interpreter's /C switch; argument 1 holds the whole command as one
        // string.
        const std::string& command = system.processes.runs.back().arguments.at(1);
        EXPECT_THAT(output.bytes,
                    HasSubstr("and has the interpreter run\n  \"" + command + "\"\n"));
      } else if (status == 62) {
        ++pastEndSeen;
        EXPECT_THAT(output.bytes, HasSubstr("the last line, so no destination line follows"));
      } else {
        ++quietSeen;
        EXPECT_EQ(status, 0);
        EXPECT_THAT(output.bytes, HasSubstr("it ends quietly, with no copy"));
      }
    }
  }
  // These three make sure that every branch above was taken; otherwise a kind of outcome that
  // never came up would pass unnoticed.
  EXPECT_GT(copiesSeen, 0);
  EXPECT_GT(quietSeen, 0);
  EXPECT_GT(pastEndSeen, 0);
}

// The interpreter a run starts, as the system judges it: a refusal in words
// and the run's error as the check's status; a COMSPEC of another
// interpreter, which the check cannot speak for, is a note.
TEST_F(ListCheckTest, TheInterpreterAsTheSystemJudgesIt) {
  using Why = platform::StartJudgement::Why;
  const struct {
    const char* name;
    std::vector<std::string> env;
    std::optional<platform::StartJudgement> judged;
    int status;
    std::string said;  ///< empty: neither a problem nor a note about it
  } cases[] = {
      {"the bundled one starts", {}, platform::StartJudgement{}, 0, ""},
      {"COMSPEC names kelvoma-command",
       {"COMSPEC=/usr/local/bin/kelvoma-command"},
       platform::StartJudgement{},
       0,
       ""},
      {"COMSPEC names another interpreter",
       {"COMSPEC=/bin/sh"},
       platform::StartJudgement{},
       0,
       "note: COMSPEC names the interpreter \"/bin/sh\", not kelvoma-command: what it does with "
       "a copy command is its own; the copies are judged here as kelvoma-command makes them\n"},
      {"a script whose interpreter is missing",
       {"COMSPEC=/opt/shell\x1b"},
       platform::StartJudgement{5, Why::scriptInterpreterMissing, "/bin/sh\r"},
       5,
       "problem: the interpreter \"/opt/shell<ESC>\", which COMSPEC names, cannot be started: "
       "the interpreter its #! line names, \"/bin/sh<CR>\", does not exist; every run that "
       "copies ends with error 5 \"Illegal function call\"\n"},
      {"the bundled one is no program",
       {},
       platform::StartJudgement{5, Why::noHeader, ""},
       5,
       "problem: the interpreter \"/opt/kelvoma/kelvoma-command\", beside kelvoma, cannot be "
       "started: it starts with neither a #! line nor the header of a program the system runs;"},
      {"no memory to start it",
       {},
       platform::StartJudgement{7, Why::noMemory, ""},
       7,
       "the system has not the memory to start it; every run that copies ends with error 7"},
      {"the backend cannot tell", {"COMSPEC=/bin/sh"}, std::nullopt, 0, "note: COMSPEC names"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeProcesses processes;
    processes.env = c.env;
    processes.judged = c.judged;
    files.contents["kelvoma.cfg"] = kGoodList;
    output.bytes.clear();
    ListCheckServices services{files, output, copies, true, &processes};
    EXPECT_EQ(checkList(services, std::nullopt), c.status) << output.bytes;
    if (c.said.empty())
      EXPECT_THAT(output.bytes, Not(HasSubstr("interpreter"))) << output.bytes;
    else
      EXPECT_THAT(output.bytes, HasSubstr(c.said));
  }
}

// Whose list it is: a list or a directory that another user owns, or that
// others may write, is a note (a run copies as the list says all the same).
TEST_F(ListCheckTest, AListOthersMayChangeIsANote) {
  using platform::OtherWriters;
  const std::string owned = "note: kelvoma.cfg belongs to mallory, who decides what a run copies";
  const std::string written = "note: kelvoma.cfg may be written by other users";
  const std::string directoryOwned =
      "note: the directory holding kelvoma.cfg belongs to mallory, who may replace the list\n";
  const std::string directoryWritten =
      "note: the directory holding kelvoma.cfg may be written by other users";
  const struct {
    const char* name;
    std::optional<OtherWriters> file, directory;
    std::vector<std::string> said, unsaid;
  } cases[] = {
      {"the user's own", OtherWriters{}, OtherWriters{}, {}, {owned, written, directoryOwned}},
      {"another user's list",
       OtherWriters{"mallory", false, false},
       OtherWriters{},
       {owned},
       {written}},
      {"a list everyone may write",
       OtherWriters{"", true, false},
       OtherWriters{},
       {written},
       {owned}},
      {"another user's directory",
       OtherWriters{},
       OtherWriters{"mallory", false, false},
       {directoryOwned},
       {owned}},
      {"a shared directory", OtherWriters{}, OtherWriters{"", true, false}, {directoryWritten}, {}},
      // Others cannot replace the user's own list in a sticky directory.
      {"the user's list in /tmp",
       OtherWriters{},
       OtherWriters{"", true, true},
       {},
       {directoryWritten}},
      {"another's list in /tmp",
       OtherWriters{"mallory", false, false},
       OtherWriters{"", true, true},
       {owned, directoryWritten},
       {}},
      {"odd bytes in a name",
       OtherWriters{"mal\x1b[2J", false, false},
       std::nullopt,
       {"belongs to mal<ESC>[2J, who"},
       {}},
      {"the backend cannot tell", std::nullopt, std::nullopt, {}, {owned, directoryWritten}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    files.otherWriters.clear();
    if (c.file) files.otherWriters["kelvoma.cfg"] = *c.file;
    if (c.directory) files.otherWriters[""] = *c.directory;
    output.bytes.clear();
    EXPECT_EQ(check(kGoodList), 0) << output.bytes;
    for (const std::string& said : c.said) EXPECT_THAT(output.bytes, HasSubstr(said));
    for (const std::string& unsaid : c.unsaid) EXPECT_THAT(output.bytes, Not(HasSubstr(unsaid)));
  }
}

// cmd.exe's operators: where cmd.exe is the interpreter, a second command
// ends every run that picks it with error 5 (kelvoma.exe does not hand it
// over), a second program or another file written is a problem, output to
// NUL is told; under kelvoma-command the same bytes are notes in the same
// words.
TEST_F(ListCheckTest, CmdOperatorsInWords) {
  const struct {
    const char* name;
    bool cmd;
    std::string list;
    int status;
    std::vector<std::string> said;
  } cases[] = {
      {"a second command under cmd.exe",
       true,
       "1\r\nA.SCR DEST & echo INJECTED> PWNED.TXT & rem \r\n\r\n",
       5,
       {"problem: entry 1, \"A.SCR DEST & echo INJECTED> PWNED.TXT & rem \", holds \"&\" outside "
        "quotes: what follows, \"echo INJECTED\", runs after the copy as a second command; "
        "kelvoma.exe hands no command of more than one to cmd.exe: a run that picks it ends with "
        "error 5 \"Illegal function call\"\n",
        "the next command's output goes to \"PWNED.TXT\""}},
      {"a second command from the destination line",
       true,
       "1\r\nA.SCR \r\nDEST && del A.SCR\r\n",
       5,
       {"problem: the destination line holds \"&&\" outside quotes: what follows, \"del A.SCR\", "
        "runs after the copy when the copy succeeds as a second command; kelvoma.exe hands no "
        "command of more than one to cmd.exe: a run that picks any entry ends with error 5"}},
      {"a pipe",
       true,
       "1\r\nA.SCR |echo\r\n\r\n",
       kCheckProblemsStatus,
       {"problem: entry 1, \"A.SCR |echo\", holds \"|\" outside quotes: a second program, ECHO, "
        "reads the copy's output\n"}},
      {"output to NUL",
       true,
       "1\r\nA.SCR \r\nDEST >NUL\r\n",
       0,
       {"note: the destination line holds \">\" outside quotes: the copy's output goes to NUL\n",
        "No problems found.\n"}},
      {"output to another file",
       true,
       "1\r\nA.SCR \r\nDEST >>LOG.TXT\r\n",
       kCheckProblemsStatus,
       {"problem: the destination line holds \">>\" outside quotes: the copy's output is added to "
        "the end of \"LOG.TXT\", a file other than the destination\n"}},
      {"the same bytes under kelvoma-command",
       false,
       "1\r\nA.SCR \r\nDEST >NUL\r\n",
       kCheckProblemsStatus,
       {"note: the destination line holds \">\" outside quotes: under cmd.exe the copy's output "
        "goes to NUL; kelvoma-command takes it as part of the names\n"}},
      {"a second command when the copy fails",
       true,
       "1\r\nA.SCR \r\nDEST || del A.SCR\r\n",
       5,
       {"holds \"||\" outside quotes: what follows, \"del A.SCR\", runs after the copy when the "
        "copy fails as a second command"}},
      {"a handle copied and the input from a file",
       true,
       "1\r\nA.SCR \r\nDEST 2>&1 <IN.TXT\r\n",
       0,
       {"note: the destination line holds \"2>\" outside quotes: the copy's error output goes "
        "where the copy's output goes\n",
        "note: the destination line holds \"<\" outside quotes: the copy's input comes from "
        "\"IN.TXT\", which cmd.exe opens first: without it, the command does not run\n"}},
      {"output to the console and a third handle to NUL",
       true,
       "1\r\nA.SCR \r\nDEST >CON 3>NUL\r\n",
       0,
       {"note: the destination line holds \">\" outside quotes: the copy's output goes to the "
        "console (CON)\n",
        "note: the destination line holds \"3>\" outside quotes: the copy's handle 3 goes to "
        "NUL\n"}},
      {"output to the destination itself",
       true,
       "1\r\nA.SCR \r\ndest >DEST\r\n",
       0,
       {"note: the destination line holds \">\" outside quotes: the copy's output goes to the "
        "destination itself, which cmd.exe opens first\n"}},
      {"an entry that sends an error output to NUL",
       true,
       "1\r\nA.SCR 2>NUL \r\nDEST\r\n",
       0,
       {"note: entry 1, \"A.SCR 2>NUL \", holds \"2>\" outside quotes: the copy's error output "
        "goes to NUL\n"}},
      {"quoted and escaped, nothing",
       true,
       "1\r\nA^&B.SCR \r\n\"D&E|F\"\r\n",
       0,
       {"No problems found.\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    copies.cmd = c.cmd;
    copies.sources.insert("A^&B.SCR");
    output.bytes.clear();
    EXPECT_EQ(check(c.list), c.status) << output.bytes;
    for (const std::string& said : c.said) EXPECT_THAT(output.bytes, HasSubstr(said));
  }
  // The run at a time of day: what its command's operators do.
  copies.cmd = true;
  output.bytes.clear();
  EXPECT_EQ(check("1\r\nA.SCR \r\nDEST >NUL | more\r\n", platform::TimeOfDay{12, 0, 0, 0}),
            kCheckProblemsStatus);
  EXPECT_THAT(output.bytes, HasSubstr("\nwhere the copy's output goes to NUL.\nwhere a second "
                                      "program, MORE, reads the copy's output.\n"));
  // ... and a second command, which the run never hands over.
  output.bytes.clear();
  EXPECT_EQ(check("1\r\nA.SCR \r\nDEST & del A.SCR\r\n", platform::TimeOfDay{12, 0, 0, 0}), 5);
  EXPECT_THAT(output.bytes, HasSubstr("\nwhich kelvoma.exe does not hand to cmd.exe: it holds a "
                                      "second command, after \"&\"; the run ends with error 5 "
                                      "\"Illegal function call\".\n"));
}

// Each reason a destination is refused, in its own words after the
// interpreter's message: a swapped reason would name the wrong cause.
TEST(CopyFaultWordingTest, EachRefusalWithItsWords) {
  const struct {
    Refusal reason;
    std::string words;
  } cases[] = {
      {Refusal::none, ": kelvoma-command ends with \"Access denied\"\n"},
      {Refusal::directoryNotWritable,
       "; the copy makes a new file in the directory \"/d\", which it may not write\n"},
      {Refusal::directoryKeepsNames,
       "; the directory \"/d\" is append-only or immutable: no new file can take the old one's "
       "name\n"},
      {Refusal::fileNotWritable, "; \"/d\" may not be written\n"},
      {Refusal::fileLocked, "; \"/d\" is append-only or immutable\n"},
      {Refusal::stickyDirectory,
       "; \"/d\" belongs to another user, in a sticky directory others may write, where the "
       "system refuses it\n"},
      {Refusal::ownerNotKept,
       "; a new file in place of \"/d\" could not keep its owner and group\n"},
      {Refusal::attributesNotKept,
       "; a new file in place of \"/d\" could not keep its extended attributes\n"},
      {Refusal::isDirectory, "; \"/d\" is a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    Findings findings;
    CopyFaultWording wording(findings, "kelvoma-command", true);
    platform::CopyPreview preview;
    CopyFault& fault = preview.faults.emplace_back();
    fault.part = CopyFault::Part::destination;
    fault.kind = CopyOutcome::accessDenied;
    fault.message = "Access denied";
    fault.name = "DEST";
    fault.reason = c.reason;
    fault.reasonPath = "/d";
    // The destination's word inside the entry's part of "copy A DEST".
    fault.start = 5;
    fault.end = 11;
    wording.tell(1, "entry 1, \"A DEST\",", 6, "copy A DEST", preview);
    wording.close();
    EXPECT_THAT(findings.text(),
                HasSubstr("problem: entry 1, \"A DEST\", with the destination \"DEST\": "
                          "kelvoma-command ends with \"Access denied\""));
    EXPECT_THAT(findings.text(), HasSubstr(c.words));
  }
}

// An entry whose name finds a file is shown, in the pick and in the list's
// problems, as that file is named, its bytes beside it where they differ; a
// name that finds none, or that is plain ASCII, as the list writes it.
TEST_F(ListCheckTest, AnEntryIsShownAsTheFileItFinds) {
  const struct {
    std::string entry;
    std::string found;  ///< the name the entry's source is found by; empty: not found
    std::string said;
  } kCases[] = {
      {"CAF\x90.SCR ", "caf\xc3\xa9.scr",
       "picks entry 1, \"caf\u00e9.scr \" (bytes \"CAF<90>.SCR \"), and has the interpreter "
       "run\n  \"copy caf\u00e9.scr DEST\" (bytes \"copy CAF<90>.SCR DEST\")\n"},
      {"CAF\x90.SCR /B", "caf\xc3\xa9.scr",
       "problem: entry 1, \"caf\u00e9.scr /B\" (bytes \"CAF<90>.SCR /B\"), and the destination "
       "join without a blank between them: the command is \"copy caf\u00e9.scr /BDEST\" (bytes "
       "\"copy CAF<90>.SCR /BDEST\")\n"},
      // Written in UTF-8 and found as written.
      {"caf\xc3\xa9.scr ", "caf\xc3\xa9.scr",
       "picks entry 1, \"caf\u00e9.scr \" (bytes \"caf<C3><A9>.scr \"), and has"},
      // Found as written, bytes that are no UTF-8: as the system's name shows.
      {"caf\x82.scr ", "caf\x82.scr", "picks entry 1, \"caf<82>.scr \", and has"},
      {"CAF\x90.SCR ", "", "picks entry 1, \"CAF\u00c9.SCR \", and has"},
      {"a.scr ", "A.SCR", "picks entry 1, \"a.scr \", and has"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.said);
    copies.foundAs.clear();
    const std::string written = c.entry.substr(0, c.entry.find(' '));
    if (!c.found.empty()) copies.foundAs[written] = c.found;
    output.bytes.clear();
    check("1\r\n" + c.entry + "\r\nDEST\r\n", platform::TimeOfDay{12, 0, 0, 0});
    EXPECT_THAT(output.bytes, HasSubstr(c.said));
  }
}

TEST(ShownAsFound, TheNamesAsFoundWithTheListsBytesWhereTheyDiffer) {
  using Found = std::vector<platform::CopyPreview::FoundName>;
  const struct {
    std::string text;
    Found found;
    bool utf8;
    std::string shown;
  } kCases[] = {
      // Each name in turn, in the order of the command.
      {"A\x82+B\x82 /B",
       {{"A\x82", "a\xc3\xa9"}, {"B\x82", "b\xc3\xa9"}},
       true,
       "\"a\u00e9+b\u00e9 /B\" (bytes \"A<82>+B<82> /B\")"},
      {"CAF\x90.SCR",
       {{"CAF\x90.SCR", "caf\xc3\xa9.scr"}},
       false,
       "\"caf<C3><A9>.scr\" (bytes \"CAF<90>.SCR\")"},
      // Found as written: the two forms are one.
      {"caf\x82.scr", {{"caf\x82.scr", "caf\x82.scr"}}, false, "\"caf<82>.scr\""},
      // Plain ASCII, or a name the text does not hold: as shownBytes.
      {"a.scr \x82", {{"a.scr", "A.SCR"}}, true, "\"a.scr \u00e9\""},
      {"x\x82", {{"y\x82", "y"}}, true, "\"x\u00e9\""},
      {"x\x82", {}, false, "\"x<82>\""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(shownAsFound(c.text, textAsFound(c.text, c.found), c.utf8), c.shown) << c.shown;
  }
}

TEST(ShownBytes, ControlBytesByNameHighBytesAsTheReportDrawsThem) {
  const struct {
    std::string bytes;
    bool utf8;
    std::string shown;
  } kCases[] = {
      {"A.SCR ", true, "\"A.SCR \""},
      {"\r\n\t\x1b\x1a\x7f", true, "\"<CR><LF><TAB><ESC><SUB><DEL>\""},
      {"\xCD\x82", true, "\"\u2550\u00e9\""},
      {"\xCD\x82\x9b", false, "\"<CD><82><9B>\""},
      {"C:\\BBS\\", false, "\"C:\\BBS\\\""},
      // UTF-8 text as the system names the file it finds, its bytes beside.
      {"caf\xc3\xa9.txt", true, "\"caf\u00e9.txt\" (bytes \"caf<C3><A9>.txt\")"},
      {"caf\xc3\xa9.txt", false, "\"caf<C3><A9>.txt\""},
      {"\xc2\x9b[2J", true, "\"<C2><9B>[2J\" (bytes \"<C2><9B>[2J\")"},  // a C1 control
      {"caf\xc3\xa9\x82", true, "\"caf\u251c\u2310\u00e9\""},            // not UTF-8: code page 437
  };
  for (const auto& c : kCases) EXPECT_EQ(shownBytes(c.bytes, c.utf8), c.shown) << c.shown;
}

}  // namespace
}  // namespace kelvoma
