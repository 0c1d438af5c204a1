#include "picker/day_of_runs.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "picker/random_choice.h"

namespace kelvoma {
namespace {

/// The draws of a day's runs: the value the generator gives after each state
/// a reseed can leave, in ascending order, with the number of hundredths of
/// the day that leave that state. The pick of a run depends on that value
/// alone. Made once; every list shares it.
struct DayDraws {
  std::vector<float> random;
  /// before[i]: the hundredths of the draws before the ith, so that a run
  /// of draws is counted with one subtraction.
  std::vector<std::uint64_t> before;
};

const DayDraws& dayDraws() {
  static const DayDraws draws = [] {
    // A fresh generator's low byte is 0, and a reseed leaves it alone, so
    // the reseeded state is its bits 8 to 23.
    constexpr std::size_t kStates = 1 << 16;
    std::vector<std::uint32_t> hundredths(kStates);
    std::vector<float> seed(kStates);
    // Hundredths next to each other often leave the same state (the seconds
    // are a single, coarser than a hundredth late in the day): they are
    // counted as one run.
    std::size_t runState = 0;
    std::uint32_t runLength = 0;
    float runSeconds = 0;
    for (long hundredth = 0; hundredth < static_cast<long>(kHundredthsPerDay); ++hundredth) {
      const float seconds = hundredthsSeconds(hundredth);
      RandomGenerator generator;
      generator.reseedGenerator(static_cast<double>(seconds));
      const std::size_t state = (generator.state() >> 8) & (kStates - 1);
      if (state == runState && runLength > 0) {
        ++runLength;
        continue;
      }
      if (runLength > 0 && hundredths[runState] == 0) seed[runState] = runSeconds;
      if (runLength > 0) hundredths[runState] += runLength;
      runState = state;
      runLength = 1;
      runSeconds = seconds;
    }
    if (hundredths[runState] == 0) seed[runState] = runSeconds;
    hundredths[runState] += runLength;
    // Each draw as the bits of its value (which lies in [0, 1), where the
    // bits of floats sort as the floats do) and its hundredths.
    std::vector<std::uint64_t> sorted;
    sorted.reserve(kStates);
    for (std::size_t state = 0; state < kStates; ++state) {
      if (hundredths[state] == 0) continue;
      RandomGenerator generator;
      generator.reseedGenerator(static_cast<double>(seed[state]));
      const auto random = std::bit_cast<std::uint32_t>(generator.nextRandom());
      sorted.push_back(std::uint64_t{random} << 32 | hundredths[state]);
    }
    std::sort(sorted.begin(), sorted.end());
    DayDraws made;
    made.random.reserve(sorted.size());
    made.before.reserve(sorted.size() + 1);
    made.before.push_back(0);
    for (std::uint64_t draw : sorted) {
      made.random.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(draw >> 32)));
      made.before.push_back(made.before.back() + (draw & 0xFFFFFFFF));
    }
    return made;
  }();
  return draws;
}

/// Counts the runs of the day from the draws in ascending order. The pick
/// floor(random * count + 1) only grows with the draw for a positive count
/// and only shrinks for a negative one, so a run of draws whose first and
/// last picks are the same pick it throughout, and one whose ends both pick
/// below 1 or both past the last line ends quietly throughout: each such run
/// is counted whole, and only the draws where the pick changes are scaled.
/// The result is that of scaling every draw.
class DayCount {
 public:
  DayCount(const DayDraws& draws, float entryCount, std::size_t lines, DayOfRuns& day)
      : draws_(draws), count_(entryCount), lines_(lines), day_(day) {}

  void countAll() {
    const std::size_t last = draws_.random.size() - 1;
    countRun(0, last, pick(0), pick(last));
  }

 private:
  float pick(std::size_t draw) const { return scaledPick(draws_.random[draw], count_); }

  bool sameSide(float a, float b) const {
    const auto lines = static_cast<double>(lines_);
    return (a < 1.0f && b < 1.0f) ||
           (static_cast<double>(a) > lines && static_cast<double>(b) > lines);
  }

  void add(float pick, std::uint64_t runs) {
    switch (runEndFor(pick, lines_)) {
      case RunEnd::copies:
        day_.copies += runs;
        day_.picked[static_cast<std::size_t>(pick)] = true;
        break;
      case RunEnd::quiet:
        day_.quiet += runs;
        break;
      case RunEnd::pastEnd:
        day_.pastEnd += runs;
        break;
    }
  }

  /// The draws first to last, whose picks are `firstPick` and `lastPick`.
  void countRun(std::size_t first, std::size_t last, float firstPick, float lastPick) {
    if (firstPick == lastPick || sameSide(firstPick, lastPick)) {
      add(firstPick, draws_.before[last + 1] - draws_.before[first]);
      return;
    }
    if (last - first <= 1) {
      add(firstPick, draws_.before[first + 1] - draws_.before[first]);
      if (last != first) add(lastPick, draws_.before[last + 1] - draws_.before[last]);
      return;
    }
    const std::size_t middle = first + (last - first) / 2;
    countRun(first, middle, firstPick, pick(middle));
    countRun(middle + 1, last, pick(middle + 1), lastPick);
  }

  const DayDraws& draws_;
  float count_;
  std::size_t lines_;
  DayOfRuns& day_;
};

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
  if (std::isnan(entryCount)) {
    // Every pick is NaN, which is no line: the whole day ends quietly.
    day.quiet = kHundredthsPerDay;
    return day;
  }
  DayCount(dayDraws(), entryCount, lines, day).countAll();
  return day;
}

}  // namespace kelvoma
