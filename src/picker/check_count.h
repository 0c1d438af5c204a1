// What the runs of a whole day make of the list's count, as kelvoma --check
// tells it: the share of runs that end quietly or with error 62 when the
// count is not the number of entry lines, and the entries no run picks.
#pragma once

#include <cstddef>

#include "picker/check_findings.h"
#include "picker/day_of_runs.h"
#include "picker/list_read.h"

namespace kelvoma {

/// Tells what `day`, the runs of the day on `list` with its `entries` entry
/// lines, makes of the count: a problem when some runs copy nothing, a note
/// when every run copies but not every entry is picked or picked as often.
void tellCount(Findings& findings, const ReadList& list, std::size_t entries, const DayOfRuns& day);

}  // namespace kelvoma
