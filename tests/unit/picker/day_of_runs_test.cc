// The runs of a day: the day's shares, grouped by generator state, against
// every hundredth of the day picked one by one; and the end named for one
// pick against a real run of the main sequence at that time.
#include "picker/day_of_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picker/main_sequence.h"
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
