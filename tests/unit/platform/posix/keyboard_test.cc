// The keyboard reads and discards keys only on a terminal whose foreground
// kelvoma's group holds: on a terminal another group holds, every key typed
// stays that group's, and kelvoma neither reads nor sets the terminal (which
// would stop it there). A key read takes one key and leaves the terminal's
// settings as they were.
#include "platform/posix/keyboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "own_terminal.h"

namespace kelvoma::platform {
namespace {

TEST(KeyboardTest, KeysAreReadAndDiscardedOnlyWhileTheForegroundIsHeld) {
  static const std::atomic<bool> attentionAlready{true};
  const struct {
    const char* name;
    std::function<void()> work;
    bool lost;
    int queuedAfter;  // of the two keys typed before
  } cases[] = {
      {"discard, held", [] { PosixKeyboard(0).discardTypeAhead(); }, false, 0},
      {"discard, lost", [] { PosixKeyboard(0).discardTypeAhead(); }, true, 2},
      {"one key, held", [] { PosixKeyboard(0).waitForKey(); }, false, 1},
      {"one key, lost", [] { PosixKeyboard(0).waitForKey(); }, true, 2},
      {"the pause, lost", [] { PosixKeyboard(0).waitForKeyOrAttention(attentionAlready); }, true,
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OwnTerminal terminal;
    ASSERT_TRUE(terminal.ready());
    terminal.type("kz");
    const auto before = terminal.keySettings();
    ASSERT_EQ(terminal.run(c.work, c.lost), OwnTerminal::End::exited);
    EXPECT_EQ(terminal.queued(), c.queuedAfter);
    EXPECT_EQ(terminal.keySettings(), before);  // key mode left again
  }
}

}  // namespace
}  // namespace kelvoma::platform
