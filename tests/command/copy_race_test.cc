// kelvoma-command when its destination changes between the plan and the
// first write: another user's link or file put in the name's place then is
// never written through, and a file is written only when it is the very file
// that was judged. The move is made by a preloaded library (swap_at_open.cc)
// just before the copy's first open for writing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "command_test_support.h"

namespace kelvoma::command::testing {
namespace {

constexpr const char* kDenied = "Access denied\n        0 file(s) copied\n";

struct RaceCase {
  const char* what;
  /// What DEST is when the copy is planned: "" nothing, "file", "linked
  /// file" (a file with a second name, written in place), "link to no
  /// file" (to NOWHERE), "link to file" (to REAL).
  const char* before;
  /// What takes DEST's place before the first write: "link" (to VICTIM) or
  /// "file" (another file, "intruder").
  const char* after;
  const char* output;
  /// On a file system without unnamed files: the new file has a name of its
  /// own from the start.
  bool namedTemporary = false;
};

void PrintTo(const RaceCase& c, std::ostream* out) { *out << c.what; }

class CopyRaceTest : public ::testing::TestWithParam<RaceCase> {};

TEST_P(CopyRaceTest, WritesOnlyTheFileThatWasJudged) {
#ifndef KELVOMA_SWAP_AT_OPEN
  GTEST_SKIP() << "no library to move names in this build";
#else
  const RaceCase& c = GetParam();
  ScratchDir dir;
  writeFile(dir / "S.SCR", "new screen");
  writeFile(dir / "VICTIM", "victim");
  const std::string before = c.before;
  if (before == "file" || before == "linked file") writeFile(dir / "DEST", "old screen");
  if (before == "linked file") {
    ASSERT_EQ(link((dir / "DEST").c_str(), (dir / "DEST2").c_str()), 0);
  }
  if (before == "link to no file") {
    ASSERT_EQ(symlink("NOWHERE", (dir / "DEST").c_str()), 0);
  }
  if (before == "link to file") {
    writeFile(dir / "REAL", "old screen");
    ASSERT_EQ(symlink("REAL", (dir / "DEST").c_str()), 0);
  }
  if (std::string(c.after) == "link") {
    ASSERT_EQ(symlink("VICTIM", (dir / "SWAP").c_str()), 0);
  } else {
    writeFile(dir / "SWAP", "intruder");
  }

  std::string preload = KELVOMA_SWAP_AT_OPEN;
  if (c.namedTemporary) {
#ifndef KELVOMA_NO_UNNAMED_FILES
    GTEST_SKIP() << "no library to take unnamed files away in this build";
#else
    preload += std::string(":") + KELVOMA_NO_UNNAMED_FILES;
#endif
  }
  RunResult result = runLine("copy S.SCR DEST", RunOptions(dir.path())
                                                    .withEnv("LD_PRELOAD=" + preload)
                                                    .withEnv("KELVOMA_SWAP_FROM=" + (dir / "SWAP"))
                                                    .withEnv("KELVOMA_SWAP_TO=" + (dir / "DEST")));
  struct stat status;
  ASSERT_NE(lstat((dir / "SWAP").c_str(), &status), 0) << "the name was not moved";
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(readFile(dir / "VICTIM"), "victim");
  if (std::string(c.after) == "file") {
    EXPECT_EQ(readFile(dir / "DEST"), "intruder");
  }
  if (std::string(c.after) == "link") {
    ASSERT_EQ(lstat((dir / "DEST").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link put there was replaced";
  }
  // Nothing else is made: no NOWHERE, no temporary file.
  std::vector<std::string> expected = {"DEST", "S.SCR", "VICTIM"};
  if (before == "linked file") expected = withName(expected, "DEST2");
  if (before == "link to file") expected = withName(expected, "REAL");
  EXPECT_EQ(entriesOf(dir.path()), expected);
  if (before == "linked file") {
    EXPECT_EQ(readFile(dir / "DEST2"), "old screen");
  }
  // A link that led to a file leads the copy to that file, which is judged.
  if (before == "link to file") {
    EXPECT_EQ(readFile(dir / "REAL"), "new screen");
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Moves, CopyRaceTest,
    ::testing::Values(RaceCase{"NewFileThenALink", "", "link", kDenied},
                      RaceCase{"NewFileThenAFile", "", "file", kDenied},
                      RaceCase{"LinkToNoFileThenALinkToAFile", "link to no file", "link", kDenied},
                      RaceCase{"LinkToNoFileThenAFile", "link to no file", "file", kDenied},
                      RaceCase{"ReplacedFileThenALink", "file", "link", kDenied},
                      RaceCase{"ReplacedFileThenAnotherFile", "file", "file", kDenied},
                      RaceCase{"FileWrittenInPlaceThenALink", "linked file", "link", kDenied},
                      RaceCase{"FileWrittenInPlaceThenAnotherFile", "linked file", "file", kDenied},
                      RaceCase{"LinkToAFileThenALinkElsewhere", "link to file", "link", kOneCopied},
                      RaceCase{"NamedNewFileThenALink", "", "link", kDenied, true},
                      RaceCase{"NamedNewFileThenAFile", "", "file", kDenied, true},
                      RaceCase{"NamedFileThroughALinkToNoFileThenALinkToAFile", "link to no file",
                               "link", kDenied, true},
                      RaceCase{"NamedReplacementThenALink", "file", "link", kDenied, true}),
    [](const auto& info) { return std::string(info.param.what); });

// A FIFO that was not reached through a link is opened without following
// one: a link to another FIFO put in its place is never opened, so that
// FIFO's reader never sees a writer come and go.
TEST(CopyRaceFifoTest, LinkPutInAFifosPlaceIsNeverOpened) {
#ifndef KELVOMA_SWAP_AT_OPEN
  GTEST_SKIP() << "no library to move names in this build";
#else
  ScratchDir dir;
  writeFile(dir / "S.SCR", "new screen");
  ASSERT_EQ(mkfifo((dir / "DEST").c_str(), 0666), 0);
  ASSERT_EQ(mkfifo((dir / "VICTIM").c_str(), 0666), 0);
  const int destReader = open((dir / "DEST").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int victimReader = open((dir / "VICTIM").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(destReader, 0);
  ASSERT_GE(victimReader, 0);
  ASSERT_EQ(symlink("VICTIM", (dir / "SWAP").c_str()), 0);
  RunResult result = runLine("copy S.SCR DEST", RunOptions(dir.path())
                                                    .withEnv("LD_PRELOAD=" KELVOMA_SWAP_AT_OPEN)
                                                    .withEnv("KELVOMA_SWAP_FROM=" + (dir / "SWAP"))
                                                    .withEnv("KELVOMA_SWAP_TO=" + (dir / "DEST")));
  EXPECT_EQ(result.output, kDenied);
  // POLLHUP: a writer has opened the FIFO since the reader did, and gone.
  struct pollfd victim = {victimReader, POLLIN, 0};
  EXPECT_EQ(poll(&victim, 1, 0), 0) << "revents " << victim.revents;
  close(destReader);
  close(victimReader);
#endif
}

}  // namespace
}  // namespace kelvoma::command::testing
