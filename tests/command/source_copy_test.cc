// source_copy in process: the check of /V (compareWritten), the content read
// back compared with what the sources give, in text and binary mode; any
// difference is found. (The copy itself: the copy_*_test.cc runs of the binary.)
#include "command/source_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "command/descriptor.h"
#include "command_test_support.h"

namespace kelvoma::command {
namespace {

using testing::ScratchDir;
using testing::writeFile;

class CompareWrittenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir_ / "a", std::string("alpha\x1a"
                                      "after",
                                      11));
    writeFile(dir_ / "b", "beta");
    a_ = Descriptor(open((dir_ / "a").c_str(), O_RDONLY | O_CLOEXEC));
    b_ = Descriptor(open((dir_ / "b").c_str(), O_RDONLY | O_CLOEXEC));
  }
  CopyOutcome compare(const std::vector<PumpedPart>& parts, bool endMark,
                      const std::string& written) {
    writeFile(dir_ / "written", written);
    Descriptor file(open((dir_ / "written").c_str(), O_RDWR | O_CLOEXEC));
    return compareWritten(parts, endMark, file.get());
  }

  ScratchDir dir_;
  Descriptor a_;
  Descriptor b_;
};

TEST_F(CompareWrittenTest, AgreesOnlyWithWhatTheSourcesGive) {
  const std::string whole(
      "alpha\x1a"
      "after",
      11);
  struct Case {
    bool aText;
    bool endMark;
    std::string written;
    CopyOutcome outcome;
  };
  const Case cases[] = {
      {false, false, whole + "beta", CopyOutcome::ok},
      {true, true, "alphabeta\x1a", CopyOutcome::ok},
      {true, false, "alphabeta", CopyOutcome::ok},
      {false, true, whole + "beta\x1a", CopyOutcome::ok},
      {false, false, whole + "betA", CopyOutcome::verifyFailed},   // a byte changed
      {false, false, whole + "bet", CopyOutcome::verifyFailed},    // cut short
      {false, false, whole + "beta!", CopyOutcome::verifyFailed},  // a tail left over
      {true, true, "alphabeta", CopyOutcome::verifyFailed},        // the end mark missing
      {true, false,
       "alpha\x1a"
       "beta",
       CopyOutcome::verifyFailed},
      {false, false, "", CopyOutcome::verifyFailed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare({{a_.get(), c.aText}, {b_.get(), false}}, c.endMark, c.written), c.outcome)
        << testing::printable(c.written);
  }
}

}  // namespace
}  // namespace kelvoma::command
