#include "platform/windows/clock.h"

#include <windows.h>

namespace kelvoma::platform {

TimeOfDay WindowsClock::timeOfDay() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
}

void WindowsClock::pause(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

}  // namespace kelvoma::platform
