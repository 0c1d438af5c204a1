// The runs of a day: the day's shares, grouped by generator state, against
// every hundredth of the day picked one by one; and the end named for one
// pick against a real run of the main sequence at that time.
#include "picker/day_of_runs.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "picker/main_sequence.h"
#include "picker/random_choice.h"
#include "support/fake_platform.h"

namespace kelvoma {
namespace {

platform::TimeOfDay timeOfHundredth(std::uint64_t hundredth) {
  return {static_cast<int>(hundredth / 360000), static_cast<int>(hundredth / 6000 % 60),
          static_cast<int>(hundredth / 100 % 60), static_cast<int>(hundredth % 100)};
}

std::size_t entriesOf(std::size_t lines) { return lines > 0 ? lines - 1 : 0; }

TEST(DayOfRuns, SharesAreThoseOfEveryHundredthPickedOneByOne) {
  const struct {
    const char* name;
    float count;
    std::size_t lines;  ///< the entries and the destination
  } kLists[] = {
      {"count and entries agree", 3, 4},
      {"count larger than the entries", 5, 4},
      {"count smaller than the entries", 2, 4},
      {"a negative count", -3, 3},
      {"a count with no line after it", 3, 0},
      {"more entries than a run has choices", 70000, 70001},
      {"a count far larger than the entries", 65537, 4},
  };
  struct Tally {
    std::uint64_t copies = 0, quiet = 0, pastEnd = 0;
    std::vector<bool> picked;
  };
  std::vector<Tally> direct(std::size(kLists));
  for (std::size_t i = 0; i < std::size(kLists); ++i)
    direct[i].picked.assign(entriesOf(kLists[i].lines) + 1, false);
  for (std::uint64_t hundredth = 0; hundredth < kHundredthsPerDay; ++hundredth) {
    const platform::TimeOfDay time = timeOfHundredth(hundredth);
    for (std::size_t i = 0; i < std::size(kLists); ++i) {
      const float pick = pickAt(time, kLists[i].count);
      switch (runEndFor(pick, kLists[i].lines)) {
        case RunEnd::copies:
          ++direct[i].copies;
          direct[i].picked[static_cast<std::size_t>(pick)] = true;
          break;
        case RunEnd::quiet:
          ++direct[i].quiet;
          break;
        case RunEnd::pastEnd:
          ++direct[i].pastEnd;
          break;
      }
    }
  }
  EXPECT_EQ(timeOfHundredth(kHundredthsPerDay - 1).hour, 23);
  EXPECT_EQ(timeOfHundredth(kHundredthsPerDay - 1).hundredths, 99);

  for (std::size_t i = 0; i < std::size(kLists); ++i) {
    SCOPED_TRACE(kLists[i].name);
    const DayOfRuns day =
        runsOfTheDay(kLists[i].count, kLists[i].lines, entriesOf(kLists[i].lines));
    EXPECT_EQ(day.copies + day.quiet + day.pastEnd, kHundredthsPerDay);
    EXPECT_EQ(day.copies, direct[i].copies);
    EXPECT_EQ(day.quiet, direct[i].quiet);
    EXPECT_EQ(day.pastEnd, direct[i].pastEnd);
    EXPECT_EQ(day.picked, direct[i].picked);
  }
}

// The day's shares, counted from the draws where the pick changes, against
// every state of the generator a day's reseeds leave, each scaled on its own,
// over counts of every kind: whole, fractional, negative, tiny, around 2^24
// and far past it, not finite; with lines fewer than, as many as and more
// than the count.
TEST(DayOfRuns, SharesAreThoseOfEveryDrawScaledOneByOne) {
  struct State {
    float random = 0;
    std::uint64_t hundredths = 0;
  };
  std::vector<State> states(1 << 16);
  for (long hundredth = 0; hundredth < static_cast<long>(kHundredthsPerDay); ++hundredth) {
    RandomGenerator generator;
    generator.reseedGenerator(static_cast<double>(hundredthsSeconds(hundredth)));
    State& state = states[(generator.state() >> 8) & 0xFFFF];
    if (state.hundredths++ == 0) state.random = generator.nextRandom();
  }
  std::vector<float> counts = {0.0f,
                               -0.0f,
                               1.0f,
                               2.0f,
                               0.5f,
                               -1.0f,
                               -2.5f,
                               1e-30f,
                               -1e-30f,
                               1e-45f,
                               65535.0f,
                               65536.0f,
                               65537.0f,
                               16777215.0f,
                               16777216.0f,
                               16777218.0f,
                               3e7f,
                               1e38f,
                               -1e38f,
                               1.0000001f,
                               0.99999994f,
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN()};
  std::mt19937 random(36);
  for (int i = 0; i < 150; ++i) {
    // Whole counts of up to 17 bits, and any bits of a float but NaN.
    counts.push_back(static_cast<float>(random() % (1u << (1 + i % 17))) + (i % 3 == 0 ? 0.5f : 0));
    std::uint32_t bits = static_cast<std::uint32_t>(random());
    float any = std::bit_cast<float>(bits);
    if (!std::isnan(any)) counts.push_back(any);
  }
  for (float count : counts) {
    std::vector<std::size_t> lineCounts = {0, 1, 2, 3, 70001};
    if (std::isfinite(count) && std::fabs(count) < 1e6f) {
      const auto whole = static_cast<std::size_t>(std::fabs(count));
      for (std::size_t lines : {whole, whole + 1, whole + 2, whole / 2 + 1})
        lineCounts.push_back(lines);
    }
    for (std::size_t lines : lineCounts) {
      SCOPED_TRACE(::testing::Message() << "count " << count << ", lines " << lines);
      const std::size_t entries = entriesOf(lines);
      DayOfRuns direct;
      direct.picked.assign(entries + 1, false);
      for (const State& state : states) {
        if (state.hundredths == 0) continue;
        const float pick = scaledPick(state.random, count);
        switch (runEndFor(pick, lines)) {
          case RunEnd::copies:
            direct.copies += state.hundredths;
            direct.picked[static_cast<std::size_t>(pick)] = true;
            break;
          case RunEnd::quiet:
            direct.quiet += state.hundredths;
            break;
          case RunEnd::pastEnd:
            direct.pastEnd += state.hundredths;
            break;
        }
      }
      const DayOfRuns day = runsOfTheDay(count, lines, entries);
      ASSERT_EQ(day.copies, direct.copies);
      ASSERT_EQ(day.quiet, direct.quiet);
      ASSERT_EQ(day.pastEnd, direct.pastEnd);
      ASSERT_EQ(day.picked, direct.picked);
    }
  }
}

// The end named for a pick is the end of a run at that time, for a list that
// copies, one that ends quietly and one that ends with error 62, at times
// spread over the day.
TEST(DayOfRuns, RunEndIsTheEndOfARunAtThatTime) {
  const struct {
    const char* countField;
    float count;
    std::size_t entries;
  } kLists[] = {{"3", 3, 3}, {"5", 5, 3}, {"-3", -3, 2}, {"2.5", 2.5f, 3}, {"1", 1, 1}};
  int seen[3] = {};
  for (const auto& list : kLists) {
    std::string text = std::string(list.countField) + "\r\n";
    for (std::size_t k = 1; k <= list.entries; ++k) text += "E" + std::to_string(k) + " \r\n";
    text += "DEST\r\n";
    const std::size_t lines = list.entries + 1;
    for (std::uint64_t hundredth = 17; hundredth < kHundredthsPerDay; hundredth += 99991) {
      const platform::TimeOfDay time = timeOfHundredth(hundredth);
      SCOPED_TRACE(text + " at hundredth " + std::to_string(hundredth));
      testing::FakePlatform system;
      system.files.contents["kelvoma.cfg"] = text;
      system.clock.now = time;
      platform::Platform platform = system.platform();
      const int status = runKelvoma(platform);

      const float pick = pickAt(time, list.count);
      const RunEnd end = runEndFor(pick, lines);
      ++seen[static_cast<int>(end)];
      switch (end) {
        case RunEnd::copies:
          ASSERT_EQ(system.processes.runs.size(), 1u);
          EXPECT_EQ(system.processes.runs[0].arguments.at(1),
                    "copy E" + std::to_string(static_cast<std::size_t>(pick)) + " DEST");
          break;
        case RunEnd::quiet:
          EXPECT_EQ(status, 0);
          EXPECT_TRUE(system.processes.runs.empty());
          break;
        case RunEnd::pastEnd:
          EXPECT_EQ(status, 62);
          EXPECT_TRUE(system.processes.runs.empty());
          break;
      }
    }
  }
  for (int count : seen) EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace kelvoma
