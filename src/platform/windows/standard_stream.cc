/*
 * Sends bytes to the process's standard output or standard error with WriteFile until none are
 * left, while the stream class keeps the first failure as a lasting flag.
 */
#include "platform/windows/standard_stream.h"

#include <windows.h>

#include <algorithm>

namespace kelvoma::platform {

bool writeToStandardHandle(WindowsStream::Which which, std::string_view bytes) {
  HANDLE out =
      GetStdHandle(which == WindowsStream::Which::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (out == INVALID_HANDLE_VALUE || out == nullptr) return bytes.empty();
  while (!bytes.empty()) {
    DWORD put = 0;
    // Capped at 1 GiB (2^30) per call so that a size_t length fits the DWORD count.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    // A successful write of zero bytes also ends the loop, which would otherwise spin.
    if (!WriteFile(out, bytes.data(), wanted, &put, nullptr) || put == 0) return false;
    bytes.remove_prefix(put);
  }
  return true;
}

void WindowsStream::write(std::string_view bytes) {
  if (!writeToStandardHandle(which_, bytes)) failed_ = true;
}

bool consoleOutputIsUtf8() { return GetConsoleOutputCP() == CP_UTF8; }

}  // namespace kelvoma::platform
