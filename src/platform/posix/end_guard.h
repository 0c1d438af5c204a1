// The end guard: handlers for the program's sudden ends (SIGTERM, SIGHUP,
// the interrupt and quit keys while the keyboard watch is withdrawn, a
// crash) that put the terminal back before the program dies of the signal.
// What they need (the terminal's descriptors, the noted settings, whether
// the display is drawn on) is kept in plain static data that a signal
// handler may read.
#pragma once

struct termios;

namespace kelvoma::platform {

/// Installs the handlers, with a stack of their own for a stack overflow.
/// A termination or key signal the caller ignored stays ignored.
void installEndGuards();

/// The descriptors to put back: the display's and the settings'; -1 for none.
void endGuardSetTerminal(int displayFd, int settingsFd);
/// The terminal settings to put back.
void endGuardNoteSettings(const termios& noted);
/// Whether the display holds kelvoma's colours and scroll region now.
void endGuardDisplayInUse(bool inUse);

}  // namespace kelvoma::platform
