#include "platform/posix/clock.h"

#include <time.h>

#include <algorithm>
#include <cerrno>

namespace kelvoma::platform {

TimeOfDay PosixClock::timeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // The clock is read to the nearest 100 ns first, as the Windows clock
  // counts, so that a time set to a whole hundredth and stored a hair below
  // it (13.13 as 13.129999999) is that hundredth on both systems.
  long ticks = (now.tv_nsec + 50) / 100;
  if (ticks >= 10000000) {
    ++now.tv_sec;
    ticks -= 10000000;
  }
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // A leap second shows as second 59.
  return {local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
          static_cast<int>(ticks / 100000)};
}

void PosixClock::pause(int milliseconds) {
  timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, &wait) == EINTR) {
  }
}

}  // namespace kelvoma::platform
