#include "picker/day_of_runs.h"

#include "picker/random_choice.h"

namespace kelvoma {
namespace {

/// The seeds of a day's runs, one for each state the reseed leaves, with the
/// number of hundredths of the day that give it: the pick of a run depends on
/// that state alone. Made once; every list shares it.
struct DaySeeds {
  std::vector<double> seed;
  std::vector<std::uint32_t> hundredths;
};

const DaySeeds& daySeeds() {
  static const DaySeeds seeds = [] {
    // A fresh generator's low byte is 0, and a reseed leaves it alone, so
    // the reseeded state is its bits 8 to 23.
    constexpr std::size_t kStates = 1 << 16;
    DaySeeds made{std::vector<double>(kStates), std::vector<std::uint32_t>(kStates)};
    platform::TimeOfDay time;
    for (time.hour = 0; time.hour < 24; ++time.hour)
      for (time.minute = 0; time.minute < 60; ++time.minute)
        for (time.second = 0; time.second < 60; ++time.second)
          for (time.hundredths = 0; time.hundredths < 100; ++time.hundredths) {
            double seed = static_cast<double>(timeOfDaySeconds(time));
            RandomGenerator generator;
            generator.reseedGenerator(seed);
            std::size_t state = (generator.state() >> 8) & (kStates - 1);
            made.seed[state] = seed;
            ++made.hundredths[state];
          }
    return made;
  }();
  return seeds;
}

}  // namespace

RunEnd runEndFor(float pickIndex, std::size_t lines) {
  // The counting loop meets only picks from 1 to the number of lines; the
  // last line picked leaves no line for the destination.
  if (!(pickIndex >= 1.0f) || static_cast<double>(pickIndex) > static_cast<double>(lines))
    return RunEnd::quiet;
  if (static_cast<double>(pickIndex) == static_cast<double>(lines)) return RunEnd::pastEnd;
  return RunEnd::copies;
}

float pickAt(const platform::TimeOfDay& time, float entryCount) {
  RandomGenerator generator;
  generator.reseedGenerator(static_cast<double>(timeOfDaySeconds(time)));
  return generator.pickEntryIndex(entryCount);
}

DayOfRuns runsOfTheDay(float entryCount, std::size_t lines, std::size_t entries) {
  DayOfRuns day;
  day.picked.assign(entries + 1, false);
  const DaySeeds& seeds = daySeeds();
  for (std::size_t state = 0; state < seeds.seed.size(); ++state) {
    std::uint32_t runs = seeds.hundredths[state];
    if (runs == 0) continue;
    RandomGenerator generator;
    generator.reseedGenerator(seeds.seed[state]);
    float pick = generator.pickEntryIndex(entryCount);
    switch (runEndFor(pick, lines)) {
      case RunEnd::copies:
        day.copies += runs;
        day.picked[static_cast<std::size_t>(pick)] = true;
        break;
      case RunEnd::quiet:
        day.quiet += runs;
        break;
      case RunEnd::pastEnd:
        day.pastEnd += runs;
        break;
    }
  }
  return day;
}

}  // namespace kelvoma
