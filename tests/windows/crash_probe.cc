// A test helper for the crash guards: a program that takes over the console
// as kelvoma does (colours, hidden cursor, echo and line input off), with
// the end guard noting what it found, and then crashes.
//   crash_probe mode     prints the console's input mode
//   crash_probe access   takes over the console, then writes through a null pointer
//   crash_probe abort    takes over the console, then aborts
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/windows/end_guard.h"

using namespace kelvoma::platform;

int main(int argc, char** argv) {
  HANDLE screen = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (argc != 2 || !GetConsoleMode(input, &mode)) return 2;
  if (std::strcmp(argv[1], "mode") == 0) {
    std::printf("mode %lu\n", static_cast<unsigned long>(mode));
    return 0;
  }
  CONSOLE_SCREEN_BUFFER_INFO info{};
  CONSOLE_CURSOR_INFO cursor{};
  if (!GetConsoleScreenBufferInfo(screen, &info) || !GetConsoleCursorInfo(screen, &cursor))
    return 2;
  installCrashGuards();
  endGuardSetConsole(screen, input);
  endGuardNoteInputMode(mode);
  endGuardNoteScreen(info.wAttributes, cursor);
  endGuardDisplayInUse(true);
  SetConsoleMode(input, mode & ~(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT));
  SetConsoleTextAttribute(screen, FOREGROUND_RED | BACKGROUND_BLUE | FOREGROUND_INTENSITY);
  CONSOLE_CURSOR_INFO hidden = cursor;
  hidden.bVisible = FALSE;
  SetConsoleCursorInfo(screen, &hidden);
  if (std::strcmp(argv[1], "abort") == 0) std::abort();
  // The access violation the probe exists to cause.
  if (std::strcmp(argv[1], "access") == 0)
    *static_cast<volatile int*>(nullptr) = 1;  // NOLINT(clang-analyzer-core.NullDereference)
  return 2;
}
