// The clock on POSIX: the local time of day from CLOCK_REALTIME, pauses on
// CLOCK_MONOTONIC.
#pragma once

#include "platform/clock.h"

namespace kelvoma::platform {

class PosixClock : public Clock {
 public:
  TimeOfDay timeOfDay() override;
  void pause(int milliseconds) override;
};

}  // namespace kelvoma::platform
