// The channel table on in-memory files, with a channel that only holds its
// handle: the numbers 1 to 255, errors 52 and 55, the errors of the open and
// the close, and that no handle is left open, whatever goes wrong.
#include "runtime/channel_table.h"

#include <gtest/gtest.h>

#include <new>

#include "runtime/errors.h"
#include "support/fake_platform.h"

namespace kelvoma {
namespace {

using testing::FakeFiles;

/// A channel that holds its handle and nothing else; a failure can be set
/// for the next one to be made.
class HandleChannel {
 public:
  enum class Failure { none, noMemory, error };
  static inline Failure nextFailure = Failure::none;

  HandleChannel(platform::Files&, int handle) : handle_(handle) {
    Failure failure = nextFailure;
    nextFailure = Failure::none;
    if (failure == Failure::noMemory) throw std::bad_alloc();
    if (failure == Failure::error) raiseError(kIllegalFunctionCall);
  }
  int handle() const { return handle_; }

 private:
  int handle_;
};

using Table = ChannelTable<HandleChannel>;

/// The error number a call raised, 0 when it raised none.
template <typename Call>
int errorOf(Call&& call) {
  try {
    call();
  } catch (const EndOfRun& end) {
    EXPECT_EQ(end.kind, EndOfRun::Kind::error);
    return end.error;
  }
  return 0;
}

TEST(ChannelTable, NumbersOpeningAndClosing) {
  FakeFiles files;
  files.contents["kelvoma.cfg"] = "1\r\nA\r\n";
  Table channels(files);
  for (int number : {0, -1, 256}) {
    EXPECT_EQ(errorOf([&] { channels.openForInput("kelvoma.cfg", number); }), kBadFileNumber);
    EXPECT_EQ(errorOf([&] { channels.closeChannel(number); }), 0);
    EXPECT_EQ(errorOf([&] { channels.channel(number); }), kBadFileNumber);
  }
  EXPECT_EQ(files.openCount, 0);
  for (int number : {1, 2, 255})
    EXPECT_EQ(errorOf([&] { channels.channel(number); }), kBadFileNumber);

  channels.openForInput("kelvoma.cfg", 255);
  EXPECT_EQ(errorOf([&] { channels.openForInput("kelvoma.cfg", 255); }), kFileAlreadyOpen);
  EXPECT_EQ(files.openCount, 1);
  EXPECT_EQ(errorOf([&] { channels.channel(255); }), 0);
  channels.closeChannel(255);
  EXPECT_FALSE(files.anyOpen());
  EXPECT_EQ(errorOf([&] { channels.closeChannel(255); }), 0);  // not open: ignored
  EXPECT_EQ(files.closeCount, 1);
  EXPECT_EQ(errorOf([&] { channels.channel(255); }), kBadFileNumber);

  // A failing close releases the channel and raises the error.
  channels.openForInput("kelvoma.cfg", 1);
  files.closeError = 75;
  EXPECT_EQ(errorOf([&] { channels.closeChannel(1); }), 75);
  EXPECT_EQ(errorOf([&] { channels.channel(1); }), kBadFileNumber);

  // closeAll ignores failures and closes everything still open.
  channels.openForInput("kelvoma.cfg", 3);
  channels.openForInput("kelvoma.cfg", 4);
  channels.closeAll();
  EXPECT_FALSE(files.anyOpen());
}

TEST(ChannelTable, AFailedOpenLeavesNoChannelAndNoHandle) {
  // The platform's refusals and a missing file are raised as they are; a
  // channel that cannot be made closes the handle again: 7 when there is no
  // memory for it, its own error otherwise.
  struct Case {
    const char* name;
    platform::ErrorNumber openError;
    bool fileExists;
    HandleChannel::Failure failure;
    int error;
  };
  const Case cases[] = {
      {"file not found", 0, false, HandleChannel::Failure::none, kFileNotFound},
      {"path not found", 76, true, HandleChannel::Failure::none, 76},
      {"permission denied", 70, true, HandleChannel::Failure::none, 70},
      {"path/file access error", 75, true, HandleChannel::Failure::none, 75},
      {"no memory for the open", 7, true, HandleChannel::Failure::none, 7},
      {"no memory for the channel", 0, true, HandleChannel::Failure::noMemory, kOutOfMemory},
      {"the channel raises", 0, true, HandleChannel::Failure::error, kIllegalFunctionCall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFiles files;
    if (c.fileExists) files.contents["kelvoma.cfg"] = "1\r\n";
    files.openError = c.openError;
    HandleChannel::nextFailure = c.failure;
    Table channels(files);
    EXPECT_EQ(errorOf([&] { channels.openForInput("kelvoma.cfg", 1); }), c.error);
    EXPECT_EQ(errorOf([&] { channels.channel(1); }), kBadFileNumber);
    EXPECT_FALSE(files.anyOpen());
  }
}

}  // namespace
}  // namespace kelvoma
