// The clock service: the local time of day, which seeds the choice, and
// short pauses.
#pragma once

namespace kelvoma::platform {

struct TimeOfDay {
  int hour = 0;        ///< 0 to 23
  int minute = 0;      ///< 0 to 59
  int second = 0;      ///< 0 to 59
  int hundredths = 0;  ///< 0 to 99
};

class Clock {
 public:
  virtual ~Clock() = default;
  /// The local time of day.
  virtual TimeOfDay timeOfDay() = 0;
  /// Waits about this long, on a clock the time of day does not move.
  virtual void pause(int milliseconds) = 0;
};

}  // namespace kelvoma::platform
