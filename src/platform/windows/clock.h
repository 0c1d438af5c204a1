// The clock on Windows: the local time of day from GetLocalTime, pauses
// with Sleep (which the time of day does not move), and waits for a handle
// timed by Sleep rather than by the system's wait timeouts.
#pragma once

#include <windows.h>

#include "platform/clock.h"

namespace kelvoma::platform {

class WindowsClock : public Clock {
 public:
  TimeOfDay timeOfDay() override;
  void pause(int milliseconds) override;
};

/// Waits up to `milliseconds` (or without end, INFINITE) for `handle` to be
/// signalled: WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED. A wait with an end
/// looks at the handle without waiting and sleeps between looks, since wine
/// reckons a wait's timeout on the monotonic clock, which a fake clock
/// (libfaketime) can stop or move hours ahead; Sleep ends on time there.
DWORD waitForHandle(HANDLE handle, DWORD milliseconds);

}  // namespace kelvoma::platform
