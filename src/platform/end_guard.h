// What the handlers of the program's sudden ends (SIGTERM, SIGHUP, a crash)
// need to put the terminal back: the terminal's descriptors, the noted
// settings and whether the display is drawn on. Kept in plain static data
// that a signal handler may read.
#pragma once

#include <termios.h>

namespace kelvoma::platform {

void endGuardSetTerminal(int displayFd, int settingsFd);
void endGuardNoteSettings(const termios& noted);
void endGuardDisplayInUse(bool inUse);

}  // namespace kelvoma::platform
