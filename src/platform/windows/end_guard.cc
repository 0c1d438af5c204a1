#include "platform/windows/end_guard.h"

#include <atomic>
#include <csignal>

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

// The filter in place before ours, which is passed the crash on.
LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
std::atomic<bool> crashGuardsInstalled{false};

extern "C" void onAbort(int signal) {
  endGuardPutBack();
  // The runtime's own end of abort follows when this returns: the status 3.
  std::signal(signal, SIG_DFL);
}

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* exception) {
  endGuardPutBack();
  // The system (or the filter that was there before) ends the program with
  // the exception's code, as without this filter.
  if (previousFilter) return previousFilter(exception);
  return EXCEPTION_CONTINUE_SEARCH;
}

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

void installCrashGuards() {
  if (crashGuardsInstalled.exchange(true)) return;
  previousFilter = SetUnhandledExceptionFilter(onUnhandledException);
  // An abort the caller had ignored stays ignored.
  if (std::signal(SIGABRT, onAbort) == SIG_IGN) std::signal(SIGABRT, SIG_IGN);
}

}  // namespace kelvoma::platform
