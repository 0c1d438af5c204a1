// The end guard: what puts the console back when the program is ended from
// outside (Ctrl+C or Ctrl+Break while the keyboard watch is withdrawn, the
// console window closed, the session ending) or by a crash. The console
// control handler (signals.cc) calls endGuardPutBack before it lets the
// system end the program; so do the crash guards (an unhandled exception,
// abort). The state it needs is set by the console services as they go.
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
/// and the cursor. It makes only console calls on handles noted before, with no memory
/// taken or lock held: it is safe from a crashed or aborting thread.
void endGuardPutBack();

/// Installs the crash guards: an unhandled-exception filter and a SIGABRT
/// handler that put the console back and let the program end as it would
/// have. The filter passes the exception on to the filter that was in
/// place before, or to the system, which ends the program with the
/// exception's code; the handler gives SIGABRT back to the runtime, which
/// ends the program with status 3.
void installCrashGuards();

}  // namespace kelvoma::platform
