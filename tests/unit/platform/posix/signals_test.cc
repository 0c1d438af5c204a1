// The keyboard watch's signal handlers, raised in this very process: which
// request each key records, paused or not, and what withdrawing puts back.
#include "platform/posix/signals.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace kelvoma::platform {
namespace {

using Flag = std::atomic<bool> KeyRequests::*;
// Works on the real signal dispositions of the test process. raise returns only after the handler
// has run, so the flags in KeyRequests can be read straight after it. The pointers to members let
// a table row name the one flag it expects. Dispositions belong to the whole process, so the
// fixture saves them before each test and restores them afterwards, and each test sets its own
// starting ones before installWatch, since they decide what is caught.
constexpr Flag kBreak = &KeyRequests::breakRequest;
constexpr Flag kPause = &KeyRequests::pauseRequest;
constexpr Flag kEcho = &KeyRequests::echoRequest;

/// Puts the dispositions of the three keys back as they were.
class PosixSignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], nullptr, &saved_[i]);
  }
  void TearDown() override {
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &saved_[i], nullptr);
  }
  static void setDisposition(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
  // Returns a pointer to a handler taking an int. The null new action makes sigaction a pure
  // query.
  static void (*disposition(int signal))(int) {
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    return now.sa_handler;
  }

  static constexpr int kSignals[3] = {SIGINT, SIGTSTP, SIGQUIT};
  struct sigaction saved_[3]{};
};

TEST_F(PosixSignalsTest, HandlersRecordTheRequestsAndWithdrawPutsBackWhatWasFound) {
  // Neither SIG_DFL nor SIG_IGN, so the check after withdrawing shows that the very pointer found
  // was put back, not a default.
  void (*const own)(int) = [](int) {};
  setDisposition(SIGINT, SIG_DFL);
  setDisposition(SIGTSTP, SIG_DFL);
  setDisposition(SIGQUIT, own);
  KeyRequests requests;
  PosixSignals signals;
  signals.installWatch(requests);

  const struct {
    int signal;
    bool paused;
    Flag recorded;
  } cases[] = {
      {SIGINT, false, kBreak}, {SIGINT, true, kPause},  {SIGTSTP, false, kPause},
      {SIGTSTP, true, kPause}, {SIGQUIT, false, kEcho}, {SIGQUIT, true, kEcho},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "signal " << c.signal << " paused " << c.paused);
    requests.paused.store(c.paused);
    ASSERT_EQ(raise(c.signal), 0);
    for (Flag flag : {kBreak, kPause, kEcho}) {
      // One flag may be set and the other two must stay clear: SIGINT while paused sets kPause and
      // leaves kBreak false.
      EXPECT_EQ((requests.*flag).load(), flag == c.recorded);
      (requests.*flag).store(false);
    }
    EXPECT_TRUE(requests.attention.exchange(false));
    EXPECT_EQ(requests.paused.load(), c.paused);  // only read
  }

  signals.withdrawWatch();
  EXPECT_EQ(disposition(SIGINT), SIG_DFL);
  EXPECT_EQ(disposition(SIGTSTP), SIG_DFL);
  EXPECT_EQ(disposition(SIGQUIT), own);

  // A second install finds the same dispositions again.
  signals.installWatch(requests);
  EXPECT_NE(disposition(SIGINT), SIG_DFL);
  signals.withdrawWatch();
  EXPECT_EQ(disposition(SIGQUIT), own);
}

TEST_F(PosixSignalsTest, KeysTheCallerIgnoresStayIgnored) {
  // As for a job that a script started in the background.
  setDisposition(SIGINT, SIG_IGN);
  setDisposition(SIGTSTP, SIG_DFL);
  setDisposition(SIGQUIT, SIG_IGN);
  KeyRequests requests;
  PosixSignals signals;
  signals.installWatch(requests);
  EXPECT_EQ(disposition(SIGINT), SIG_IGN);
  EXPECT_EQ(disposition(SIGQUIT), SIG_IGN);
  // The one key not ignored is still caught, so the watch decides key by key.
  EXPECT_NE(disposition(SIGTSTP), SIG_DFL);
  ASSERT_EQ(raise(SIGINT), 0);
  ASSERT_EQ(raise(SIGQUIT), 0);
  EXPECT_FALSE(requests.breakRequest.load());
  EXPECT_FALSE(requests.echoRequest.load());
  EXPECT_FALSE(requests.attention.load());
  signals.withdrawWatch();
  EXPECT_EQ(disposition(SIGINT), SIG_IGN);
  EXPECT_EQ(disposition(SIGTSTP), SIG_DFL);
}

}  // namespace
}  // namespace kelvoma::platform
