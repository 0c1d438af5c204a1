#include "picker/random_choice.h"

#include <cmath>

namespace kelvoma {

float timeOfDaySeconds(const platform::TimeOfDay& now) {
  return hundredthsSeconds(((now.hour * 60L + now.minute) * 60L + now.second) * 100L +
                           now.hundredths);
}

float scaledPick(float random, float entryCount) {
  // Formed in extended precision and rounded to a Single once, at the end.
  long double scaled = static_cast<long double>(random) * entryCount + 1.0L;
  return static_cast<float>(std::floor(scaled));
}

float RandomGenerator::nextRandom() {
  // Unsigned wrap-around is harmless, as only the low 24 bits are kept.
  state_ = (state_ * 0xFD43FDu + 0xC39EC3u) & 0xFFFFFFu;
  return static_cast<float>(state_) / 16777216.0f;
}

float RandomGenerator::pickEntryIndex(float entryCount) {
  return scaledPick(nextRandom(), entryCount);
}

}  // namespace kelvoma
