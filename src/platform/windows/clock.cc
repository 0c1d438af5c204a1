/*
 * Reads the local time, pauses, and waits on a handle by polling it between short sleeps.
 */
#include "platform/windows/clock.h"

#include <algorithm>

namespace kelvoma::platform {
namespace {

constexpr DWORD kLookMs = 5;

}  // namespace

TimeOfDay WindowsClock::timeOfDay() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // Hundredths are rounded down: 987 milliseconds give 98.
  return {now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
}

void WindowsClock::pause(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

DWORD waitForHandle(HANDLE handle, DWORD milliseconds) {
  if (milliseconds == INFINITE) return WaitForSingleObject(handle, INFINITE);
  for (DWORD left = milliseconds;;) {
    DWORD result = WaitForSingleObject(handle, 0);
    if (result != WAIT_TIMEOUT || left == 0) return result;
    // A wait of 12 sleeps 5, 5 and 2, then looks once more with nothing left.
    DWORD step = std::min(left, kLookMs);
    Sleep(step);
    left -= step;
  }
}

}  // namespace kelvoma::platform
