// The list check on the in-memory platform: what it says about lists that
// runs copy from, do nothing with, fail on or surprise with; its exit
// statuses; and the pick it names for a time of day, held against a real
// run of the main sequence at that time.
#include "picker/list_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

const std::string kGoodList = "3\r\nA.SCR \r\nB.SCR \r\nC.SCR \r\nDEST\r\n";

class ListCheckTest : public ::testing::Test {
 protected:
  ListCheckTest() { copies.sources = {"A.SCR", "B.SCR", "C.SCR"}; }

  int check(const std::string& list, std::optional<platform::TimeOfDay> at = std::nullopt) {
    files.contents["kelvoma.cfg"] = list;
    ListCheckServices services{files, output, copies, true};
    return checkList(services, at);
  }

  FakeFiles files;
  FakeOutput output;
  FakeCopyPreviewer copies;
};

struct CheckCase {
  const char* name;
  std::string list;
  int status;
  std::vector<std::string> said;  ///< lines or parts of lines of the output
};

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
    output.bytes.clear();
    EXPECT_EQ(check(c.list), c.status);
    for (const std::string& part : c.said) EXPECT_THAT(output.bytes, HasSubstr(part));
    EXPECT_EQ(output.bytes.find('\x1b'), std::string::npos) << "an ESC byte reached the output";
    EXPECT_FALSE(files.anyOpen());
  }
  // A command of 124 bytes is one a run hands on.
  output.bytes.clear();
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
    std::optional<std::string> list;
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
    ListCheckServices services{files, output, copies, true};
    EXPECT_EQ(checkList(services, std::nullopt), c.status);
    EXPECT_THAT(output.bytes, HasSubstr(c.said));
    EXPECT_FALSE(files.anyOpen());
  }
}

// The pick that --at names is the pick of a run at that time: for lists that
// copy, end quietly and end with error 62, at times spread over the day, the
// check and a run of the main sequence on the same list agree.
TEST_F(ListCheckTest, PickAtATimeIsThePickOfARunAtThatTime) {
  const std::string kLists[] = {
      kGoodList,
      "5\r\nA.SCR \r\nB.SCR \r\nC.SCR \r\nDEST\r\n",
      "2.5\r\nA.SCR \r\nB.SCR \r\nC.SCR \r\nDEST\r\n",
      "-3\r\nA.SCR \r\nB.SCR \r\nDEST\r\n",
      "10\r\nA.SCR \r\nB.SCR \r\nC.SCR \r\nD.SCR \r\nE.SCR \r\nDEST\r\n",
  };
  int copiesSeen = 0, quietSeen = 0, pastEndSeen = 0;
  for (const std::string& list : kLists) {
    for (int minute = 0; minute < 24 * 60; minute += 37) {
      platform::TimeOfDay at{minute / 60, minute % 60, minute % 59, minute % 97};
      SCOPED_TRACE(list + " at minute " + std::to_string(minute));
      testing::FakePlatform system;
      system.files.contents["kelvoma.cfg"] = list;
      system.clock.now = at;
      platform::Platform platform = system.platform();
      int status = runKelvoma(platform);

      output.bytes.clear();
      check(list, at);
      if (!system.processes.runs.empty()) {
        ++copiesSeen;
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
  EXPECT_GT(copiesSeen, 0);
  EXPECT_GT(quietSeen, 0);
  EXPECT_GT(pastEndSeen, 0);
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
  };
  for (const auto& c : kCases) EXPECT_EQ(shownBytes(c.bytes, c.utf8), c.shown) << c.shown;
}

}  // namespace
}  // namespace kelvoma
