// The end guard: what puts the console back when the program is ended from
// outside (Ctrl+C or Ctrl+Break while the keyboard watch is withdrawn, the
// console window closed, the session ending). The console control handler
// (signals.cc) calls endGuardPutBack before it lets the system end the
// program. The state it needs is set by the console services as they go.
#pragma once

#include <windows.h>

namespace kelvoma::platform {

void endGuardSetConsole(HANDLE screen, HANDLE input);
/// The input mode to put back.
void endGuardNoteInputMode(DWORD mode);
/// The screen buffer's colours and cursor as found, put back when the
/// display is in use.
void endGuardNoteScreen(WORD attributes, const CONSOLE_CURSOR_INFO& cursor);
void endGuardDisplayInUse(bool inUse);
/// Puts back the input mode and, when the display is in use, the colours
/// and the cursor.
void endGuardPutBack();

}  // namespace kelvoma::platform
