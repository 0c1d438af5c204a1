/*
 * Turns the clock reading into a seed, mixes it into the generator's state and scales the next
 * value to an entry index.
 */
#include "picker/random_choice.h"

#include <bit>
#include <cmath>

namespace kelvoma {

float timeOfDaySeconds(const platform::TimeOfDay& now) {
  // Summed in whole hundredths, so 01:00:00.50 is 360050 and becomes 3600.5.
  long total = ((now.hour * 60L + now.minute) * 60L + now.second) * 100L + now.hundredths;
  return static_cast<float>(static_cast<double>(total) / 100.0);
}

void RandomGenerator::reseedGenerator(double seed) {
  auto bits = std::bit_cast<std::uint64_t>(seed);
  auto low = static_cast<std::uint32_t>((bits >> 32) & 0xFFFF);
  auto high = static_cast<std::uint32_t>(bits >> 48);
  // The low eight bits survive, so the result also depends on the earlier state.
  state_ = (state_ & 0xFF) | ((low ^ high) << 8);
}

float RandomGenerator::nextRandom() {
  // Unsigned wrap-around is harmless, as only the low 24 bits are kept.
  state_ = (state_ * 0xFD43FDu + 0xC39EC3u) & 0xFFFFFFu;
  return static_cast<float>(state_) / 16777216.0f;
}

float RandomGenerator::pickEntryIndex(float entryCount) {
  // Formed in extended precision and rounded to a Single once, at the end.
  long double scaled = static_cast<long double>(nextRandom()) * entryCount + 1.0L;
  // With 10 entries, 0.95 scales to 10.5 and picks 10.
  return static_cast<float>(std::floor(scaled));
}

}  // namespace kelvoma
