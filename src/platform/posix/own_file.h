// The running program's own file: the interpreter kelvoma starts stands
// beside it, and its header says what programs this machine runs (the
// check's judgement of a start). The system's own word for it where there is
// one (Linux's /proc/self/exe); elsewhere the name the program was started
// by, looked for as the shell looked for it.
#pragma once

#include <string>

namespace kelvoma::platform {

/// The program's file as `argv0` names it: argv0 itself when it is
/// absolute, from the current directory when it holds a slash, else the
/// first executable of that name in the directories of PATH (an empty one
/// is the current directory); then with its links followed, as the system
/// names the file that runs. argv0 when none is found.
std::string ownFileByName(const std::string& argv0);

/// The program's own file, a path that stays right after the working
/// directory changes; `argv0` (the name it was started by) where the
/// system cannot tell. Remembered for ownFileToOpen().
std::string ownFile(const std::string& argv0);

/// A name that opens the program's own file, as long as it runs; empty when
/// ownFile() has not found it.
std::string ownFileToOpen();

}  // namespace kelvoma::platform
