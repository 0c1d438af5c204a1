// The random choice of an entry: a 24-bit linear congruential generator,
// reseeded once a run from the time of day, and the scaling of its value to
// a 1-based entry index. For one clock reading and one count the pick is
// fixed bit for bit.
#pragma once

#include <bit>
#include <cstdint>

#include "platform/platform.h"

namespace kelvoma {

/// Seconds since midnight, hundredths included, rounded to a single.
float timeOfDaySeconds(const platform::TimeOfDay& now);
/// The same for the `hundredths`th hundredth of a second since midnight.
inline float hundredthsSeconds(long hundredths) {
  return static_cast<float>(static_cast<double>(hundredths) / 100.0);
}

/// floor(random * entryCount + 1), rounded to a single: the scaling of one
/// value of the generator to a 1-based entry index.
float scaledPick(float random, float entryCount);

class RandomGenerator {
 public:
  static constexpr std::uint32_t kStartState = 0x50000;

  /// Bits 8 to 23 of the state become the XOR of the seed's bits 32-47 and 48-63.
  void reseedGenerator(double seed) {
    auto bits = std::bit_cast<std::uint64_t>(seed);
    auto low = static_cast<std::uint32_t>((bits >> 32) & 0xFFFF);
    auto high = static_cast<std::uint32_t>(bits >> 48);
    state_ = (state_ & 0xFF) | ((low ^ high) << 8);
  }
  /// Advances the state one step and returns state / 2^24.
  float nextRandom();
  /// floor(random * entryCount + 1), rounded to a single.
  float pickEntryIndex(float entryCount);

  std::uint32_t state() const { return state_; }

 private:
  std::uint32_t state_ = kStartState;
};

}  // namespace kelvoma
