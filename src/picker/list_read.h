// The list as kelvoma --check reads it: with the reader of a run (the same
// channel and count field), every line after the count counted, the first
// entries kept, the destination and the line a pick at a given time lands on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "picker/text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "runtime/errors.h"

namespace kelvoma {

/// The list as the checker read it.
struct ReadList {
  float entryCount = 0;
  std::size_t lines = 0;      ///< L: the lines after the count field
  std::vector<Text> entries;  ///< the first entry lines, as far as they were kept
  Text lastLine;
  std::optional<Text> pickedLine;  ///< the line the --at pick lands on
};

/// Where reading stood when an error came.
struct ReadFailure {
  ErrorNumber error = 0;
  enum class Step : std::uint8_t { open, count, line } step = Step::open;
  std::size_t line = 0;
};

/// How the reading ended: a failure that ends every run, or none, with a
/// line that runs with a count of 0 never read and the check could not read
/// in `unreadLine`.
struct ListReading {
  std::optional<ReadFailure> failure;
  std::optional<ReadFailure> unreadLine;
};

/// Reads kelvoma.cfg from `files` into `list`; with `at`, notes the line a
/// run at that time picks.
ListReading readList(platform::Files& files, std::optional<platform::TimeOfDay> at, ReadList& list);

}  // namespace kelvoma
