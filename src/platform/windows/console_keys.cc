/*
 * Sorts console events into watched keys and the rest, and wraps the buffer they come from. A
 * press of a watched key becomes a flag in KeyRequests, while unwatched events are returned for
 * the caller to use or put back. The buffer methods take no lock themselves, so a caller holds it
 * from peek through take and append; otherwise the other thread could change the front of the
 * buffer in between.
 */
#include "platform/windows/console_keys.h"

#include "platform/windows/clock.h"

namespace kelvoma::platform {
namespace {

constexpr DWORD kCtrl = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
constexpr DWORD kAlt = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr WCHAR kCtrlP = 0x10;

bool isPrintEchoKey(const KEY_EVENT_RECORD& key) {
  // AltGr is reported as Ctrl with Alt, so without this test AltGr+P would count as Ctrl+P.
  if (key.dwControlKeyState & kAlt) return false;
  return (key.wVirtualKeyCode == 'P' && (key.dwControlKeyState & kCtrl)) ||
         key.uChar.UnicodeChar == kCtrlP;
}

bool isModifierOrLock(WORD virtualKey) {
  switch (virtualKey) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

}  // namespace

WatchedKey watchedKey(const INPUT_RECORD& event) {
  if (event.EventType != KEY_EVENT) return WatchedKey::none;
  const KEY_EVENT_RECORD& key = event.Event.KeyEvent;
  bool pause = key.wVirtualKeyCode == VK_PAUSE && !(key.dwControlKeyState & kCtrl);
  if (!pause && !isPrintEchoKey(key)) return WatchedKey::none;
  if (!key.bKeyDown) return WatchedKey::released;
  return pause ? WatchedKey::pause : WatchedKey::printEcho;
}

bool storesCharacter(const INPUT_RECORD& event) {
  if (event.EventType != KEY_EVENT) return false;
  const KEY_EVENT_RECORD& key = event.Event.KeyEvent;
  // Arrow and function keys pass too, although their UnicodeChar is 0.
  return key.bKeyDown && !isModifierOrLock(key.wVirtualKeyCode) &&
         watchedKey(event) == WatchedKey::none;
}

std::vector<INPUT_RECORD> takeWatchedKeys(std::span<const INPUT_RECORD> events,
                                          KeyRequests& requests) {
  std::vector<INPUT_RECORD> kept;
  kept.reserve(events.size());
  for (const INPUT_RECORD& event : events) {
    switch (watchedKey(event)) {
      case WatchedKey::none:
        kept.push_back(event);
        break;
      case WatchedKey::pause:
        // A press during a pause is dropped, so it cannot start another pause afterwards.
        if (!requests.paused.load()) {
          requests.pauseRequest.store(true);
          // Raised after the request itself, so a check that sees attention also finds the
          // request.
          requests.attention.store(true);
        }
        break;
      case WatchedKey::printEcho:
        requests.echoRequest.store(true);
        requests.attention.store(true);
        break;
      case WatchedKey::released:
        break;
    }
  }
  return kept;
}

ConsoleInput::ConsoleInput(HANDLE input) : input_(input) { InitializeCriticalSection(&lock_); }

ConsoleInput::~ConsoleInput() { DeleteCriticalSection(&lock_); }

bool ConsoleInput::waitForInput(DWORD milliseconds) {
  if (!present()) {
    Sleep(milliseconds);
    return false;
  }
  DWORD result = waitForHandle(input_, milliseconds);
  // An endless wait is left out because Sleep(INFINITE) would not return.
  if (result == WAIT_FAILED && milliseconds != INFINITE) Sleep(milliseconds);  // never a spin
  return result == WAIT_OBJECT_0;
}

std::vector<INPUT_RECORD> ConsoleInput::peek() {
  DWORD count = 0;
  if (!present() || !GetNumberOfConsoleInputEvents(input_, &count) || count == 0) return {};
  std::vector<INPUT_RECORD> events(count);
  DWORD got = 0;
  if (!PeekConsoleInputW(input_, events.data(), count, &got)) got = 0;
  events.resize(got);
  return events;
}

std::vector<INPUT_RECORD> ConsoleInput::take(std::size_t count) {
  std::vector<INPUT_RECORD> events(count);
  DWORD got = 0;
  // ReadConsoleInputW blocks while the buffer is empty, so the count should come from a peek under
  // the same lock.
  if (count == 0 || !ReadConsoleInputW(input_, events.data(), static_cast<DWORD>(count), &got))
    got = 0;
  events.resize(got);
  return events;
}

void ConsoleInput::append(const std::vector<INPUT_RECORD>& events) {
  if (events.empty()) return;
  DWORD written = 0;
  // Events land behind those still in the buffer: putting back A and B while C remains gives C, A,
  // B. Order holds only if everything was taken first.
  WriteConsoleInputW(input_, events.data(), static_cast<DWORD>(events.size()), &written);
}

}  // namespace kelvoma::platform
