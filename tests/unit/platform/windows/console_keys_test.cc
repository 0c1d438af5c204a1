// The keys the keyboard watch takes out of the console's input buffer, and
// the ones it leaves there in order.
#include "platform/windows/console_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvoma::platform {
namespace {

// Builds console input records by hand, so the tests need no typing. The first test classifies
// single events with watchedKey and storesCharacter; the other two pass whole batches to
// takeWatchedKeys and check both the records it returns and the flags it sets in KeyRequests. The
// state argument carries the control-key bits, and a release is the same record with down false.
INPUT_RECORD key(WORD virtualKey, WCHAR character, bool down, DWORD state = 0) {
  INPUT_RECORD event{};
  event.EventType = KEY_EVENT;
  event.Event.KeyEvent.bKeyDown = down;
  event.Event.KeyEvent.wRepeatCount = 1;
  event.Event.KeyEvent.wVirtualKeyCode = virtualKey;
  event.Event.KeyEvent.uChar.UnicodeChar = character;
  event.Event.KeyEvent.dwControlKeyState = state;
  return event;
}

// Event is a union chosen by EventType, so the KeyEvent fields mean nothing in this record.
INPUT_RECORD focus() {
  INPUT_RECORD event{};
  event.EventType = FOCUS_EVENT;
  return event;
}

TEST(ConsoleKeys, TellsTheWatchedKeysFromTheRest) {
  struct Case {
    const char* what;
    INPUT_RECORD event;
    // Letting go of a watched key gives released, not none, which lets the release be told from
    // that of an ordinary key such as P.
    WatchedKey watched;
    // Independent of the character code: F1 carries 0 and still counts, while Shift alone, also 0,
    // does not. Releases do not count.
    bool storesCharacter;
  };
  // Ctrl+P is known by its character 0x10 even when the virtual key is 0. Ctrl+Alt+P has the same
  // virtual key but character 0, and is left alone.
  const Case cases[] = {
      {"Pause", key(VK_PAUSE, 0, true), WatchedKey::pause, false},
      {"Pause let go", key(VK_PAUSE, 0, false), WatchedKey::released, false},
      {"Ctrl+P", key('P', 0x10, true, LEFT_CTRL_PRESSED), WatchedKey::printEcho, false},
      {"Ctrl+P, right Ctrl", key('P', 0x10, true, RIGHT_CTRL_PRESSED), WatchedKey::printEcho,
       false},
      {"Ctrl+P let go", key('P', 0x10, false, LEFT_CTRL_PRESSED), WatchedKey::released, false},
      {"Ctrl+P as a character alone", key(0, 0x10, true), WatchedKey::printEcho, false},
      {"Ctrl+Alt+P", key('P', 0, true, LEFT_CTRL_PRESSED | LEFT_ALT_PRESSED), WatchedKey::none,
       true},
      {"Ctrl+Pause is Ctrl+Break", key(VK_PAUSE, 0, true, LEFT_CTRL_PRESSED), WatchedKey::none,
       true},
      {"P", key('P', 'p', true), WatchedKey::none, true},
      {"P let go", key('P', 'p', false), WatchedKey::none, false},
      {"F1", key(VK_F1, 0, true), WatchedKey::none, true},
      {"Ctrl alone", key(VK_CONTROL, 0, true, LEFT_CTRL_PRESSED), WatchedKey::none, false},
      {"Shift alone", key(VK_SHIFT, 0, true, SHIFT_PRESSED), WatchedKey::none, false},
      {"Caps Lock", key(VK_CAPITAL, 0, true), WatchedKey::none, false},
      {"focus", focus(), WatchedKey::none, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(watchedKey(c.event), c.watched);
    EXPECT_EQ(storesCharacter(c.event), c.storesCharacter);
  }
}

TEST(ConsoleKeys, TakesTheWatchedKeysAndKeepsTheRestInOrder) {
  KeyRequests requests;
  const std::vector<INPUT_RECORD> typed = {key('A', 'a', true),
                                           key('A', 'a', false),
                                           key(VK_PAUSE, 0, true),
                                           key(VK_PAUSE, 0, false),
                                           key('B', 'b', true),
                                           key('P', 0x10, true, LEFT_CTRL_PRESSED),
                                           key('P', 0x10, false, LEFT_CTRL_PRESSED),
                                           key('B', 'b', false)};
  std::vector<INPUT_RECORD> kept = takeWatchedKeys(typed, requests);
  // Eight records go in. Pause and Ctrl+P each lose their press and their release, which leaves 8
  // - 4 = 4. The assertion stops the test before the indexing below could run past a shorter
  // result.
  ASSERT_EQ(kept.size(), 4u);
  EXPECT_EQ(kept[0].Event.KeyEvent.uChar.UnicodeChar, L'a');
  EXPECT_TRUE(kept[0].Event.KeyEvent.bKeyDown);
  EXPECT_FALSE(kept[1].Event.KeyEvent.bKeyDown);
  EXPECT_EQ(kept[2].Event.KeyEvent.uChar.UnicodeChar, L'b');
  EXPECT_FALSE(kept[3].Event.KeyEvent.bKeyDown);
  EXPECT_TRUE(requests.pauseRequest.load());
  EXPECT_TRUE(requests.echoRequest.load());
  EXPECT_TRUE(requests.attention.load());
  EXPECT_FALSE(requests.breakRequest.load());
}

TEST(ConsoleKeys, PauseWhilePausedRecordsNothingAndNoKeyRecordsNothing) {
  KeyRequests paused;
  paused.paused = true;
  // The press is still taken out of the input although it makes no request.
  EXPECT_TRUE(takeWatchedKeys(std::vector{key(VK_PAUSE, 0, true)}, paused).empty());
  EXPECT_FALSE(paused.pauseRequest.load());

  KeyRequests running;
  std::vector<INPUT_RECORD> plain = {key('X', 'x', true), focus()};
  // The focus event is no key, yet it is handed back too.
  EXPECT_EQ(takeWatchedKeys(plain, running).size(), 2u);
  EXPECT_FALSE(running.attention.load());
}

}  // namespace
}  // namespace kelvoma::platform
