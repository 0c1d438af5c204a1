// The clock on Windows: the local time of day from GetLocalTime, pauses
// with Sleep (which the time of day does not move).
#pragma once

#include "platform/clock.h"

namespace kelvoma::platform {

class WindowsClock : public Clock {
 public:
  TimeOfDay timeOfDay() override;
  void pause(int milliseconds) override;
};

}  // namespace kelvoma::platform
