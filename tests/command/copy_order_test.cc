// The order of kelvoma-command's system calls when a copy makes or replaces a
// file, as the preloaded call_shim.cc records them: the new file is flushed
// after its last change (content, mode, owner, attributes) and before it
// takes the destination's name, the directory is flushed after that, and
// only then is the copy reported. Through an unnamed new file and through a
// named temporary one (no_unnamed_files.cc preloaded too). A file written in
// place (one with a second hard link) is written through its own inode and
// flushed after its last write, before the copy is reported; its old
// content is written over only once the new content is whole in a file of
// its own and the room for it is reserved.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <string>

#include "call_log.h"
#include "command_test_support.h"

namespace kelvoma::command::testing {
namespace {

struct OrderCase {
  const char* name;
  const char* line;
  const char* directory;  ///< of the destination, below the run's directory ("" for it)
  const char* entry;      ///< the destination's name there
  bool old;               ///< the destination exists before, with a mode of its own
  const char* content;    ///< what it holds afterwards
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

class CopyOrderTest : public ::testing::TestWithParam<std::tuple<OrderCase, bool>> {};

TEST_P(CopyOrderTest, FlushesTheNewFileBeforeItsNameAndTheDirectoryAfter) {
  // Not a structured binding: the lambdas below capture c, which clang-tidy's
  // clang (14) does not allow of a binding.
  const OrderCase& c = std::get<0>(GetParam());
  const bool named = std::get<1>(GetParam());
  if (!haveCallShim()) GTEST_SKIP() << "no call shim in this build";
  std::string alsoPreload;
  if (named) {
#ifdef KELVOMA_NO_UNNAMED_FILES
    alsoPreload = KELVOMA_NO_UNNAMED_FILES;
#else
    GTEST_SKIP() << "no library to take unnamed files away in this build";
#endif
  }
  ScratchDir dir;
  writeFile(dir / "new.scr", "new screen", 0600);
  writeFile(dir / "more.scr", "more\x1a", 0600);
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  const std::string directory = *c.directory == '\0' ? dir.path() : dir / c.directory;
  const std::string destination = directory + "/" + c.entry;
  if (c.old) writeFile(destination, "old screen, longer than the new one", 0640);

  CallLog log;
  RunResult result =
      runLine(c.line, log.options(RunOptions(dir.path()), std::nullopt, alsoPreload));
  ASSERT_EQ(result.output, kOneCopied);
  ASSERT_EQ(readFile(destination), c.content);
  struct stat status;
  ASSERT_EQ(stat(destination.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, c.old ? 0640u : 0600u);

  const std::vector<Call> calls = log.calls();
  SCOPED_TRACE("the calls:\n" + shownCalls(calls));
  const ino_t file = inodeOf(destination);
  const ino_t parent = inodeOf(directory);
  std::optional<std::size_t> naming = firstCall(calls, [&](const Call& call) {
    return call.ok && call.onFile(file) && call.names(parent, c.entry);
  });
  ASSERT_TRUE(naming) << "no call gives the new file the destination's name";
  if (named) {
    // A new file takes its name where no other file took it since: the
    // portable form gives it a second name, which a file in that place
    // refuses, where no rename is asked to leave one in place.
    const bool linked = kPortable && !c.old;
    EXPECT_TRUE(firstCall(calls, [&](const Call& call) {
      return call.is(linked ? "link" : "rename");
    })) << "the named temporary file is renamed";
  }
  EXPECT_EQ(unflushedChange(calls, file, *naming), "");
  std::optional<std::size_t> directoryFlushed = firstCall(
      calls, [&](const Call& call) { return isFlush(call) && call.onDirectory(parent); },
      *naming + 1);
  ASSERT_TRUE(directoryFlushed) << "the directory is flushed after the name is given";
  std::optional<std::size_t> reported = successReport(calls);
  ASSERT_TRUE(reported) << "the report of the copy is recorded";
  EXPECT_GT(*reported, *directoryFlushed) << "the copy is reported once it is on disk";
}

INSTANTIATE_TEST_SUITE_P(
    Copies, CopyOrderTest,
    ::testing::Combine(::testing::Values(OrderCase{"Replaces", "copy new.scr SCREEN.DAT", "",
                                                   "SCREEN.DAT", true, "new screen"},
                                         OrderCase{"Makes", "copy new.scr FRESH.DAT", "",
                                                   "FRESH.DAT", false, "new screen"},
                                         OrderCase{"ReplacesByAJoin",
                                                   "copy new.scr+more.scr SCREEN.DAT", "",
                                                   "SCREEN.DAT", true, "new screenmore\x1a"},
                                         OrderCase{"ReplacesInADirectory", "copy new.scr sub",
                                                   "sub", "new.scr", true, "new screen"},
                                         OrderCase{"ReplacesVerified", "copy /V new.scr SCREEN.DAT",
                                                   "", "SCREEN.DAT", true, "new screen"}),
                       ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "Named" : "Unnamed");
    });

struct InPlaceCase {
  const char* name;
  const char* line;
  const char* content;  ///< what both names hold afterwards
};

void PrintTo(const InPlaceCase& c, std::ostream* out) { *out << c.name; }

class InPlaceOrderTest : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(InPlaceOrderTest, WritesTheSameInodeAndFlushesItBeforeTheReport) {
  const InPlaceCase& c = GetParam();
  if (!haveCallShim()) GTEST_SKIP() << "no call shim in this build";
  ScratchDir dir;
  writeFile(dir / "new.scr", "new screen", 0600);
  writeFile(dir / "more.scr", "more\x1a", 0600);
  writeFile(dir / "SCREEN.DAT", "old screen, longer than the new one", 0640);
  ASSERT_EQ(link((dir / "SCREEN.DAT").c_str(), (dir / "OTHER.DAT").c_str()), 0);
  const ino_t file = inodeOf(dir / "SCREEN.DAT");

  CallLog log;
  RunResult result = runLine(c.line, log.options(RunOptions(dir.path())));
  ASSERT_EQ(result.output, kOneCopied);
  EXPECT_EQ(readFile(dir / "SCREEN.DAT"), c.content);
  EXPECT_EQ(readFile(dir / "OTHER.DAT"), c.content);
  EXPECT_EQ(inodeOf(dir / "SCREEN.DAT"), file);

  const std::vector<Call> calls = log.calls();
  SCOPED_TRACE("the calls:\n" + shownCalls(calls));
  // The portable form's stage has a name from its making to its removal,
  // in the temporary directory.
  const std::string destinationDirectory = "dir:" + std::to_string(inodeOf(dir.path()));
  EXPECT_FALSE(firstCall(calls, [&](const Call& call) {
    return call.isAny({"link", "rename", "unlink"}) &&
           (!kPortable || call.field("in") == destinationDirectory);
  })) << "nothing is named, renamed or removed";
  std::optional<std::size_t> reported = successReport(calls);
  ASSERT_TRUE(reported) << "the report of the copy is recorded";
  std::optional<std::size_t> overwritten = firstCall(calls, [&](const Call& call) {
    return call.isAny({"write", "ftruncate"}) && call.onFile(file);
  });
  ASSERT_TRUE(overwritten) << "the copy is written through the file's own inode";
  // The old content is lost only once the new one is whole elsewhere and its
  // room is reserved.
  std::optional<std::size_t> staged = lastCall(
      calls,
      [&](const Call& call) {
        return call.is("write") && call.kind == "reg" && !call.onFile(file);
      },
      *overwritten);
  ASSERT_TRUE(staged) << "the new content is written elsewhere first";
  EXPECT_FALSE(firstCall(
      calls,
      [&](const Call& call) {
        return call.is("write") && !call.onFile(file) && call.kind == "reg";
      },
      *overwritten))
      << "the new content is whole before the old one is written over";
  // The portable form reserves nothing: linux_only::kBlockReservation.
  if (!kPortable) {
    EXPECT_TRUE(lastCall(
        calls, [&](const Call& call) { return call.is("fallocate") && call.onFile(file); },
        *overwritten))
        << "the room is reserved before the old content is written over";
  }
  EXPECT_EQ(unflushedChange(calls, file, *reported), "");
}

INSTANTIATE_TEST_SUITE_P(
    HardLinked, InPlaceOrderTest,
    ::testing::Values(InPlaceCase{"Copy", "copy new.scr SCREEN.DAT", "new screen"},
                      InPlaceCase{"Join", "copy new.scr+more.scr SCREEN.DAT", "new screenmore\x1a"},
                      InPlaceCase{"Verified", "copy /V new.scr SCREEN.DAT", "new screen"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvoma::command::testing
