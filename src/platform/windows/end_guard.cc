#include "platform/windows/end_guard.h"

#include <atomic>

namespace kelvoma::platform {
namespace {

// Read by the control handler on a thread of its own: each value is set
// before the flag that lets the handler use it.
HANDLE guardedScreen = INVALID_HANDLE_VALUE;
HANDLE guardedInput = INVALID_HANDLE_VALUE;
DWORD notedMode = 0;
std::atomic<bool> haveMode{false};
WORD foundAttributes = 7;
CONSOLE_CURSOR_INFO foundCursor{25, TRUE};
std::atomic<bool> haveScreen{false};
std::atomic<bool> displayInUse{false};

}  // namespace

void endGuardSetConsole(HANDLE screen, HANDLE input) {
  haveMode = false;
  haveScreen = false;
  guardedScreen = screen;
  guardedInput = input;
}

void endGuardNoteInputMode(DWORD mode) {
  haveMode = false;
  notedMode = mode;
  haveMode = guardedInput != INVALID_HANDLE_VALUE;
}

void endGuardNoteScreen(WORD attributes, const CONSOLE_CURSOR_INFO& cursor) {
  haveScreen = false;
  foundAttributes = attributes;
  foundCursor = cursor;
  haveScreen = guardedScreen != INVALID_HANDLE_VALUE;
}

void endGuardDisplayInUse(bool inUse) { displayInUse = inUse; }

void endGuardPutBack() {
  if (displayInUse && haveScreen) {
    SetConsoleTextAttribute(guardedScreen, foundAttributes);
    CONSOLE_CURSOR_INFO shown = foundCursor;
    shown.bVisible = TRUE;
    SetConsoleCursorInfo(guardedScreen, &shown);
  }
  if (haveMode) SetConsoleMode(guardedInput, notedMode);
}

}  // namespace kelvoma::platform
