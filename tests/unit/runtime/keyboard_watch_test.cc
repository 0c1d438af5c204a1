// The per-statement check on its own (install, order of the requests, the
// pause, withdraw and re-install) on the fakes.
#include "runtime/keyboard_watch.h"

#include <gtest/gtest.h>

#include <optional>

#include "runtime/errors.h"
#include "runtime/text_console.h"
#include "support/fake_platform.h"

namespace kelvoma {
namespace {

using Flag = std::atomic<bool> platform::KeyRequests::*;
constexpr Flag kBreak = &platform::KeyRequests::breakRequest;
constexpr Flag kPause = &platform::KeyRequests::pauseRequest;
constexpr Flag kEcho = &platform::KeyRequests::echoRequest;

class KeyboardWatchTest : public ::testing::Test {
 protected:
  /// Runs one check; whether it took the break end.
  bool checkBreaks() {
    try {
      watch.check();
    } catch (const EndOfRun& end) {
      EXPECT_EQ(end.kind, EndOfRun::Kind::breakKey);
      return true;
    }
    return false;
  }

  testing::FakePlatform system;
  TextConsole console{system.facts, system.display, system.output, system.printer};
  KeyboardWatch watch{system.signals, system.keyboard, console};
};

TEST_F(KeyboardWatchTest, FirstCheckInstallsAndLaterChecksCostOneLoad) {
  EXPECT_FALSE(system.signals.installed);
  watch.check();
  EXPECT_TRUE(system.signals.installed);
  EXPECT_EQ(system.signals.installs, 1);
  EXPECT_FALSE(system.signals.requests->attention.load());
  for (int i = 0; i < 3; ++i) watch.check();
  EXPECT_EQ(system.signals.installs, 1);
  EXPECT_TRUE(system.keyboard.log.empty());
}

TEST_F(KeyboardWatchTest, PendingRequestsAreTakenEchoThenPauseThenBreak) {
  const struct {
    const char* name;
    std::vector<Flag> pressed;
    bool echo;    // the print echo afterwards
    bool breaks;  // the break end was taken
    int waits;    // paused waits (each ends with a key)
  } cases[] = {
      {"echo", {kEcho}, true, false, 0},
      {"pause", {kPause}, false, false, 1},
      {"break", {kBreak}, false, true, 0},
      {"echo and break", {kEcho, kBreak}, true, true, 0},
      // The pause goes on, then the break takes it off and ends: no wait.
      {"pause and break", {kPause, kBreak}, false, true, 0},
      {"all three", {kBreak, kPause, kEcho}, true, true, 0},
      {"echo and pause", {kPause, kEcho}, true, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakePlatform fresh;
    TextConsole freshConsole{fresh.facts, fresh.display, fresh.output, fresh.printer};
    KeyboardWatch fresher{fresh.signals, fresh.keyboard, freshConsole};
    fresher.check();  // installs
    for (Flag flag : c.pressed) fresh.signals.press(flag);
    bool broke = false;
    try {
      fresher.check();
    } catch (const EndOfRun& end) {
      broke = end.kind == EndOfRun::Kind::breakKey;
    }
    EXPECT_EQ(freshConsole.printEcho(), c.echo);
    EXPECT_EQ(broke, c.breaks);
    EXPECT_FALSE(fresher.paused());
    EXPECT_EQ(static_cast<int>(fresh.keyboard.log.size()), c.waits);
    EXPECT_FALSE(fresh.signals.requests->attention.load());
  }
}

TEST_F(KeyboardWatchTest, WhilePausedRequestsAreTakenAsTheyComeUntilAKey) {
  watch.check();
  system.signals.press(kPause);
  int waits = 0;
  system.keyboard.onPausedWait = [&](const std::atomic<bool>& attention) {
    ++waits;
    EXPECT_TRUE(watch.paused());
    EXPECT_FALSE(attention.load());
    if (waits == 1) system.signals.press(kEcho);  // taken, the pause goes on
    if (waits == 2) system.signals.press(kEcho);  // and switched off again
    return waits == 3;                            // a key
  };
  watch.check();
  EXPECT_EQ(waits, 3);
  EXPECT_FALSE(watch.paused());
  EXPECT_FALSE(console.printEcho());
  // The pause key while paused resumes too.
  system.signals.press(kPause);
  waits = 10;
  system.keyboard.onPausedWait = [&](const std::atomic<bool>&) {
    ++waits;
    system.signals.press(kPause);
    return false;
  };
  watch.check();
  EXPECT_EQ(waits, 11);
  EXPECT_FALSE(watch.paused());
}

TEST_F(KeyboardWatchTest, WithdrawnWatchSeesNothingUntilReinstalled) {
  watch.withdraw();  // before the first check: nothing to take away
  watch.reinstall();
  EXPECT_EQ(system.signals.withdrawals, 0);
  EXPECT_EQ(system.signals.installs, 0);

  watch.check();
  watch.withdraw();
  EXPECT_FALSE(system.signals.installed);
  system.signals.press(kBreak);  // while withdrawn: lost
  watch.reinstall();
  watch.reinstall();
  EXPECT_EQ(system.signals.installs, 2);
  EXPECT_FALSE(checkBreaks());
  system.signals.press(kBreak);
  EXPECT_TRUE(checkBreaks());
}

}  // namespace
}  // namespace kelvoma
