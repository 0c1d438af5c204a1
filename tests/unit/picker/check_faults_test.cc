// The check's words for the faults of an entry's copy: each reason a
// destination is refused, in its own words after the interpreter's message;
// a fault without a message (a backend that cannot say the interpreter's
// words) by its kind; and a message, where there is one, before any wording
// of the kind.
#include "picker/check_faults.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "common/copy_fault.h"

namespace kelvoma {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::string kEntry = "entry 1, \"A.SCR \",";
const std::string kCommand = "copy A.SCR DEST";

/// What the check writes for an entry whose copy has the one fault `fault`.
std::string toldOf(const CopyFault& fault, const std::string& interpreter = "kelvoma-command") {
  Findings findings;
  CopyFaultWording wording(findings, interpreter, false);
  platform::CopyPreview preview;
  preview.faults = {fault};
  wording.tell(1, kEntry, 6, kCommand, preview);
  wording.close();
  return findings.text();
}

CopyFault faultWith(CopyFault::Part part, CopyOutcome kind, std::string name,
                    std::string message = "") {
  CopyFault fault;
  fault.part = part;
  fault.kind = kind;
  fault.name = std::move(name);
  fault.message = std::move(message);
  return fault;
}

TEST(CopyFaultWording, SaysEachReasonADestinationIsRefused) {
  const struct {
    Refusal reason;
    const char* path;
    const char* words;
  } kReasons[] = {
      {Refusal::none, "", ""},
      {Refusal::directoryNotWritable, "/d",
       "; the copy makes a new file in the directory \"/d\", which it may not write"},
      {Refusal::directoryKeepsNames, "/d",
       "; the directory \"/d\" is append-only or immutable: no new file can take the old one's"
       " name"},
      {Refusal::fileNotWritable, "/d/DEST", "; \"/d/DEST\" may not be written"},
      {Refusal::fileLocked, "/d/DEST", "; \"/d/DEST\" is append-only or immutable"},
      {Refusal::stickyDirectory, "/d/DEST",
       "; \"/d/DEST\" belongs to another user, in a sticky directory others may write, where"
       " the system refuses it"},
      {Refusal::ownerNotKept, "/d/DEST",
       "; a new file in place of \"/d/DEST\" could not keep its owner and group"},
      {Refusal::attributesNotKept, "/d/DEST",
       "; a new file in place of \"/d/DEST\" could not keep its extended attributes"},
      {Refusal::isDirectory, "/d/DEST", "; \"/d/DEST\" is a directory"},
  };
  for (const auto& c : kReasons) {
    SCOPED_TRACE(c.words);
    CopyFault fault =
        faultWith(CopyFault::Part::destination, CopyOutcome::accessDenied, "DEST", "Access denied");
    fault.reason = c.reason;
    fault.reasonPath = c.path;
    EXPECT_EQ(toldOf(fault), "problem: " + kEntry +
                                 " with the destination \"DEST\": kelvoma-command ends with"
                                 " \"Access denied\"" +
                                 c.words + "\n");
  }
}

TEST(CopyFaultWording, SaysAFaultWithoutAMessageByItsKind) {
  const struct {
    CopyFault::Part part;
    CopyOutcome kind;
    const char* name;
    Refusal reason;
    const char* said;
  } kKinds[] = {
      {CopyFault::Part::words, CopyOutcome::requiredParameterMissing, "", Refusal::none,
       "makes a copy without names; cmd.exe refuses it (Required parameter missing)"},
      {CopyFault::Part::words, CopyOutcome::tooManyParameters, "C", Refusal::none,
       "makes a copy of more names than a source and a destination, \"copy A.SCR DEST\"; cmd.exe"
       " refuses it (Too many parameters)"},
      {CopyFault::Part::words, CopyOutcome::invalidSwitch, "/Q", Refusal::none,
       "gives copy the switch \"/Q\", which it does not know; cmd.exe refuses it (Invalid"
       " switch)"},
      {CopyFault::Part::words, CopyOutcome::lineEndInside, "", Refusal::none,
       "makes a command with a line end inside it, \"copy A.SCR DEST\"; cmd.exe may end the"
       " command there, and the copy then writes a file that no word names"},
      {CopyFault::Part::source, CopyOutcome::sourceNotFound, "A.SCR", Refusal::none,
       "names \"A.SCR\", which cmd.exe does not find from the current directory"},
      {CopyFault::Part::source, CopyOutcome::sourceAmbiguous, "A.SCR", Refusal::none,
       "names \"A.SCR\", which several files equal without regard to case; cmd.exe takes none"},
      {CopyFault::Part::source, CopyOutcome::invalidDrive, "Z:A.SCR", Refusal::none,
       "names \"Z:A.SCR\", on a drive that no KELVOMA_DRIVE_ variable maps"},
      {CopyFault::Part::source, CopyOutcome::accessDenied, "A.SCR", Refusal::none,
       "names \"A.SCR\", which cannot be read or is not a file"},
      {CopyFault::Part::destination, CopyOutcome::pathNotFound, "OUT\\DEST", Refusal::none,
       "problem: the destination's directory \"OUT\" does not exist"},
      {CopyFault::Part::destination, CopyOutcome::accessDenied, "OUT\\DEST",
       Refusal::directoryNotWritable,
       "problem: the destination's directory \"OUT\" cannot be written: the copy puts a new file"
       " there and renames it over \"OUT\\DEST\""},
      {CopyFault::Part::destination, CopyOutcome::invalidDrive, "Z:DEST", Refusal::none,
       "problem: the destination \"Z:DEST\" is on a drive that no KELVOMA_DRIVE_ variable maps"},
      {CopyFault::Part::destination, CopyOutcome::accessDenied, "OUT\\DEST", Refusal::none,
       "problem: the destination \"OUT\\DEST\" cannot be written"},
  };
  for (const auto& c : kKinds) {
    SCOPED_TRACE(c.said);
    CopyFault fault = faultWith(c.part, c.kind, c.name);
    fault.reason = c.reason;
    fault.reasonPath = "OUT";
    const std::string told = toldOf(fault, "cmd.exe");
    EXPECT_THAT(told, HasSubstr(c.said));
    EXPECT_THAT(told, Not(HasSubstr("ends with")));
  }
}

// The interpreter's own message is told as it stands; the wording of the
// kind is for a fault that has none.
TEST(CopyFaultWording, TellsTheInterpretersMessageWhereThereIsOne) {
  EXPECT_EQ(toldOf(faultWith(CopyFault::Part::source, CopyOutcome::sourceNotFound, "A.SCR",
                             "File not found - A.SCR")),
            "problem: " + kEntry +
                " names \"A.SCR\": kelvoma-command ends with \"File not found - A.SCR\"\n");
  EXPECT_EQ(
      toldOf(faultWith(CopyFault::Part::words, CopyOutcome::lineEndInside, "", "Syntax error")),
      "problem: " + kEntry +
          " makes a command with a line end inside it, \"copy A.SCR DEST\"; kelvoma-command"
          " refuses it (Syntax error) and copies nothing\n");
}

// A copy that runs onto a FIFO is made only while a reader has it open: the
// check says what the interpreter ends with when none has.
TEST(CopyFaultWording, TellsWhatACopyOntoAFifoEndsWithWithoutAReader) {
  Findings findings;
  CopyFaultWording wording(findings, "kelvoma-command", false);
  platform::CopyPreview preview;
  preview.writes = platform::CopyPreview::Writes::fifo;
  preview.writesName = "/d/PIPE";
  preview.notTakenMessage = "Not ready writing device - PIPE";
  wording.tell(1, kEntry, 6, kCommand, preview);
  wording.close();
  EXPECT_EQ(findings.text(),
            "problem: the destination \"/d/PIPE\" is a FIFO: the copy is made only while a reader"
            " has it open; with none, kelvoma-command ends with \"Not ready writing device -"
            " PIPE\"\n");
}

// A destination no copy can write is the same fault for every entry that
// meets it: told once, with how many more entries do.
TEST(CopyFaultWording, TellsADestinationEveryEntryMeetsOnce) {
  Findings findings;
  CopyFaultWording wording(findings, "cmd.exe", false);
  platform::CopyPreview preview;
  preview.faults = {faultWith(CopyFault::Part::destination, CopyOutcome::accessDenied, "DEST")};
  for (std::size_t entry = 1; entry <= 3; ++entry)
    wording.tell(entry, kEntry, 6, kCommand, preview);
  wording.close();
  EXPECT_EQ(findings.text(),
            "problem: the destination \"DEST\" cannot be written (and for 2 more entries)\n");
  EXPECT_EQ(findings.problems(), 1u);
}

}  // namespace
}  // namespace kelvoma
