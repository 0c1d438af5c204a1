// The end guard: handlers for the program's sudden ends (SIGTERM, SIGHUP,
// the interrupt and quit keys while the keyboard watch is withdrawn, a
// crash) that put the terminal back before the program dies of the signal.
// What they need (the terminal's descriptors, the noted settings, whether
// the display is drawn on, the interpreter running now, the process group
// to give the terminal back to) is kept in plain static data that a signal
// handler may read.
//
// The handlers touch the terminal only when that cannot stop kelvoma: when
// its process group is the foreground group of its controlling terminal
// (never on another session's terminal). In the background (`kelvoma &`, stopped,
// then `kill %1`) they leave the terminal alone and still end the program.
#pragma once

#include <sys/types.h>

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
/// The interpreter running now; -1 for none. SIGTERM and SIGHUP are passed
/// on to it (to kelvoma's whole process group when kelvoma leads it, so that
/// what the interpreter started ends too), and kelvoma waits for it
/// (kEndGuardChildWaitMs at most, then it is killed) before it puts the
/// terminal back and dies.
void endGuardChildRunning(pid_t child);
inline constexpr int kEndGuardChildWaitMs = 2000;
/// Whether a sudden end also writes one line on standard error, after the
/// terminal is put back ("kelvoma: ended by SIGTERM", "kelvoma: crashed
/// (SIGSEGV)"): where the report is not on the screen, as every end but the
/// normal one does.
void endGuardTellEnds(bool tell);
/// The terminal (`ttyFd`) whose foreground kelvoma took over from `group`,
/// and gives back as the last thing before it dies; -1, -1 for none.
void endGuardHandBackForeground(int ttyFd, pid_t group);

}  // namespace kelvoma::platform
