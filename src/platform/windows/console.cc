/*
 * Settles which handles to draw on and read keys from, so that a redirected standard handle still
 * leaves the console within reach. The constructor tries the standard handles first, then the
 * console devices, measures the window and passes both handles to the end guard. The destructor
 * gives the guard invalid handles before it closes any the object owns, so the guard is not left
 * with closed ones.
 */
#include "platform/windows/console.h"

#include "platform/windows/end_guard.h"
#include "platform/windows/standard_stream.h"

namespace kelvoma::platform {
namespace {

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  // GetConsoleMode fails for a file or a pipe, which is what tells a redirected handle apart.
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

/// A console device opened by name, never inherited by the interpreter.
HANDLE openConsoleDevice(const wchar_t* name) {
  SECURITY_ATTRIBUTES notInherited{sizeof notInherited, nullptr, FALSE};
  // Drawing needs write access, and GetConsoleScreenBufferInfo needs read access.
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &notInherited, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

WindowsConsole::WindowsConsole() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  facts_.stdoutIsConsole = isConsole(out);
  facts_.stdinIsConsole = isConsole(in);
  if (facts_.stdoutIsConsole) {
    screen_ = out;
  } else {
    screen_ = openConsoleDevice(L"CONOUT$");
    ownScreen_ = screen_ != INVALID_HANDLE_VALUE;
  }
  if (facts_.stdinIsConsole) {
    input_ = in;
  } else {
    input_ = openConsoleDevice(L"CONIN$");
    ownInput_ = input_ != INVALID_HANDLE_VALUE;
    if (!isConsole(input_)) input_ = INVALID_HANDLE_VALUE;
  }
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (screen_ != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(screen_, &info)) {
    facts_.hasDisplay = true;
    // Both edges belong to the window, hence the 1: Left 0 and Right 79 give 80 columns.
    facts_.columns = info.srWindow.Right - info.srWindow.Left + 1;
    facts_.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  } else {
    screen_ = INVALID_HANDLE_VALUE;
  }
  endGuardSetConsole(screen_, input_);
}

WindowsConsole::~WindowsConsole() {
  endGuardSetConsole(INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE);
  if (ownScreen_) CloseHandle(screen_);
  if (ownInput_) CloseHandle(input_);
}

void WindowsStandardOutput::write(std::string_view bytes) {
  // Not reported: the output goes on without what did not go through.
  writeToStandardHandle(WindowsStream::Which::output, bytes);
}

}  // namespace kelvoma::platform
