#include "platform/windows/keyboard.h"

namespace kelvoma::platform {
namespace {

constexpr DWORD kKeyTickMs = 20;

bool pressed(const INPUT_RECORD& event) {
  return event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown;
}

}  // namespace

void ConsoleKeyboard::discardTypeAhead() {
  if (!input_.present()) return;
  input_.waitForInput(0);  // what the console has been typed comes in first
  input_.lock();
  FlushConsoleInputBuffer(input_.handle());
  input_.unlock();
}

void ConsoleKeyboard::waitForKey() {
  if (!input_.present()) return;
  for (;;) {
    if (!input_.waitForInput(INFINITE)) return;  // the console is gone
    input_.lock();
    bool got = false;
    for (const INPUT_RECORD& event : input_.take(1)) got = storesCharacter(event);
    input_.unlock();
    if (got) return;
  }
}

bool ConsoleKeyboard::waitForKeyOrAttention(const std::atomic<bool>& attention) {
  input_.lock();
  std::vector<INPUT_RECORD> typedBefore = input_.take(input_.peek().size());
  input_.unlock();
  bool gotKey = false;
  while (!gotKey && !attention.load()) {
    if (!input_.waitForInput(kKeyTickMs)) continue;
    input_.lock();
    // One at a time: the events behind the key that ends the pause are
    // taken with the ones typed before, so that all go back in order.
    std::vector<INPUT_RECORD> event = input_.take(1);
    if (!event.empty() && pressed(event[0]) && storesCharacter(event[0])) gotKey = true;
    if (!event.empty() && pressed(event[0]) && watchedKey(event[0]) != WatchedKey::none)
      gotKey = true;  // Pause or Ctrl+P while paused: the pause ends
    if (gotKey) {
      std::vector<INPUT_RECORD> after = input_.take(input_.peek().size());
      typedBefore.insert(typedBefore.end(), after.begin(), after.end());
    }
    input_.unlock();
  }
  input_.lock();
  input_.append(typedBefore);
  input_.unlock();
  return gotKey;
}

}  // namespace kelvoma::platform
