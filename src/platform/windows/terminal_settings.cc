/*
 * Saves the console's input mode, derives the running mode from the saved one and restores it;
 * until a note() has succeeded, the other two calls leave the console alone.
 */
#include "platform/windows/terminal_settings.h"

#include "platform/windows/end_guard.h"

namespace kelvoma::platform {

void ConsoleInputMode::note() {
  if (input_ == INVALID_HANDLE_VALUE || !GetConsoleMode(input_, &noted_)) return;
  haveNoted_ = true;
  endGuardNoteInputMode(noted_);
}

void ConsoleInputMode::applyRunning() {
  if (!haveNoted_) return;
  DWORD running = noted_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT);
  // Set even when the noted mode lacked it: without it Ctrl+C would arrive as an ordinary key.
  SetConsoleMode(input_, running | ENABLE_PROCESSED_INPUT);
}

void ConsoleInputMode::putBack() {
  if (haveNoted_) SetConsoleMode(input_, noted_);
}

}  // namespace kelvoma::platform
