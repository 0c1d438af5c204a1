// kelvoma and the terminal's foreground process group. A shell with job
// control gives each job a process group and the terminal to that group;
// the interrupt, suspend and quit keys go to the whole group. A wrapper that
// starts kelvoma (sh -c, a script, make, faketime) shares kelvoma's group,
// so those keys would stop or kill the wrapper too, and the wrapper would be
// left in the background reading kelvoma's answers from the terminal.
//
// So while kelvoma runs, its own process group is the terminal's
// foreground group, as a shell does for a job; it is handed back at every
// end, the signal ends included (through the end guard). The interpreter
// runs in kelvoma's group and so in the foreground.
#pragma once

#include <sys/types.h>

namespace kelvoma::platform {

/// While kelvoma's process group is in the background of its controlling
/// terminal (`kelvoma &`), stops it as a program is stopped that uses the
/// terminal from the background, until the shell brings it to the
/// foreground. A group that no shell can resume (an orphaned one, whose stop
/// the kernel drops) is not waited for: after half a second kelvoma goes on,
/// and then does not hold the terminal (holdsForeground).
void waitForTheForeground();

/// Whether the terminal open on `fd` is kelvoma's to draw on, ask, read and
/// set: it is kelvoma's controlling terminal and kelvoma's process group is
/// its foreground group. Any other terminal (another session's, or any at
/// all when kelvoma has no controlling terminal) is not, and neither is a
/// descriptor that is no terminal. Safe in a signal handler.
bool holdsForeground(int fd);

class ForegroundHold {
 public:
  /// Opens the controlling terminal (/dev/tty). When kelvoma holds its
  /// foreground (after waitForTheForeground) and shares its group with the
  /// program that started it, moves into a group of its own and makes that
  /// group the terminal's foreground group; not when it finds the interrupt
  /// key ignored, the mark of a job that a script started in the background.
  ForegroundHold();
  /// Hands the terminal back to the group that had it.
  ~ForegroundHold();
  ForegroundHold(const ForegroundHold&) = delete;
  ForegroundHold& operator=(const ForegroundHold&) = delete;

 private:
  int ttyFd_ = -1;
  pid_t previousGroup_ = -1;  ///< -1: the terminal was not taken over
};

/// Whether kelvoma leads a process group it made itself: then no shell is
/// there to resume it when the suspend key stops its group.
bool foregroundGroupIsOwn();

}  // namespace kelvoma::platform
