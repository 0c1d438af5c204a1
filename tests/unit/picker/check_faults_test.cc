// The check's words for a destination the copy refuses: each reason the
// preview gives is told after the interpreter's message, with the path it
// is about, whether the destination comes from the entry line or from the
// destination line.
#include "picker/check_faults.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvoma {
namespace {

TEST(CheckFaults, EachReasonForARefusedDestinationIsToldWithItsPath) {
  const struct {
    Refusal reason;
    const char* words;
  } cases[] = {
      {Refusal::directoryNotWritable,
       "; the copy makes a new file in the directory \"OUT\", which it may not write"},
      {Refusal::directoryKeepsNames,
       "; the directory \"OUT\" is append-only or immutable: no new file can take the old one's "
       "name"},
      {Refusal::fileNotWritable, "; \"OUT\" may not be written"},
      {Refusal::fileLocked, "; \"OUT\" is append-only or immutable"},
      {Refusal::stickyDirectory,
       "; \"OUT\" belongs to another user, in a sticky directory others may write, where the "
       "system refuses it"},
      {Refusal::ownerNotKept,
       "; a new file in place of \"OUT\" could not keep its owner and group"},
      {Refusal::attributesNotKept,
       "; a new file in place of \"OUT\" could not keep its extended attributes"},
      {Refusal::isDirectory, "; \"OUT\" is a directory"},
  };
  // "copy A.SCR OUT": the destination OUT in the entry line (bytes 11 to
  // 14 of an entry "A.SCR OUT") or in the destination line " OUT".
  const Text command = "copy A.SCR OUT";
  for (const bool inDestinationLine : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.words);
      Findings findings;
      CopyFaultWording wording(findings, "kelvoma-command", false);
      platform::CopyPreview preview;
      CopyFault fault;
      fault.part = CopyFault::Part::destination;
      fault.kind = CopyOutcome::accessDenied;
      fault.name = "OUT";
      fault.message = "Access denied";
      fault.start = 11;
      fault.end = 14;
      fault.reason = c.reason;
      fault.reasonPath = "OUT";
      preview.faults.push_back(fault);
      const std::size_t entryBytes = inDestinationLine ? 5 : 9;
      wording.tell(1, "entry 1, \"A.SCR\",", entryBytes, command, preview);
      wording.close();
      EXPECT_NE(findings.text().find("kelvoma-command ends with \"Access denied\"" +
                                     std::string(c.words)),
                std::string::npos)
          << findings.text();
      EXPECT_EQ(findings.problems(), 1u) << findings.text();
    }
  }
}

}  // namespace
}  // namespace kelvoma
