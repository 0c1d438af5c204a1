// The runs of a whole day on one list: a run at each of the 8,640,000
// hundredths of a second from 00:00:00.00 to 23:59:59.99 seeds the generator
// from its time and picks once, and the pick decides whether the run copies
// an entry, ends quietly or reads past the last line (error 62). Times count
// as the clock gives them; picks and lines count from 1, line 1 being the
// first line after the count field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace kelvoma {

/// The hundredths of a second in a day.
inline constexpr std::uint64_t kHundredthsPerDay = 24ull * 60 * 60 * 100;

/// How a run ends for a pick, with `lines` lines after the count field.
enum class RunEnd : std::uint8_t { copies, quiet, pastEnd };

/// The end of a run that picks `pickIndex` from a list of `lines` lines after
/// the count field: picks outside 1 to `lines` end quietly, the last line
/// leaves no destination line to read, and every other pick copies.
RunEnd runEndFor(float pickIndex, std::size_t lines);

/// The pick of a run at `time` from a list whose count is `entryCount`.
float pickAt(const platform::TimeOfDay& time, float entryCount);

/// What runs at every hundredth of a second of the day do with a list.
struct DayOfRuns {
  /// Hundredths of the day whose run copies, ends quietly or ends with error
  /// 62; together they are the whole day.
  std::uint64_t copies = 0;
  std::uint64_t quiet = 0;
  std::uint64_t pastEnd = 0;
  /// picked[k] for the entries 1 to `entries` that some time of day copies;
  /// picked[0] is never set.
  std::vector<bool> picked;
};

/// The runs of the day on a list whose count is `entryCount`, with `lines`
/// lines after the count field of which the first `entries` are entries.
DayOfRuns runsOfTheDay(float entryCount, std::size_t lines, std::size_t entries);

}  // namespace kelvoma
