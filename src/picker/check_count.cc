/*
 * Turns the tallies of a day's runs into at most one finding about the list's count. It first
 * gathers the entries no run picks, then takes one of three ways: the count is right, it is wrong
 * but every run still copies, or some runs copy nothing. Only the last is a problem.
 */
#include "picker/check_count.h"

#include <string>
#include <vector>

#include "picker/check_wording.h"

namespace kelvoma {

void tellCount(Findings& findings, const ReadList& list, std::size_t entries,
               const DayOfRuns& day) {
  std::size_t neverPicked = 0, firstNeverPicked = 0;
  // Entries are numbered from 1, so day.picked needs entries + 1 places. neverPicked++ == 0 holds
  // just once, at the first entry not picked.
  for (std::size_t k = 1; k <= entries; ++k)
    if (!day.picked[k] && neverPicked++ == 0) firstNeverPicked = k;
  std::string unpicked;
  if (neverPicked > 0)
    unpicked = format("%zu of the %zu entries %s never picked (the first is entry %zu)",
                      neverPicked, entries, neverPicked == 1 ? "is" : "are", firstNeverPicked);

  if (static_cast<double>(list.entryCount) == static_cast<double>(entries)) {
    // Every time of day gives one of at most 65,536 draws.
    if (neverPicked > 0) findings.note(unpicked + ": a run draws one of 65,536 choices");
    return;
  }
  std::vector<std::string> parts;
  if (day.quiet > 0) parts.push_back(percentOfDay(day.quiet) + " end quietly with no copy");
  if (day.pastEnd > 0)
    parts.push_back(percentOfDay(day.pastEnd) + " end with " + errorText(kInputPastEnd));
  std::string line = "the count is " + numberText(list.entryCount) +
                     format(" but %zu entry line%s follow%s: ", entries, entries == 1 ? "" : "s",
                            entries == 1 ? "s" : "");
  if (parts.empty()) {
    // Every run copies an entry: harmless, if not what was meant.
    if (neverPicked == 0)
      line += format("runs pick every entry, but not all equally often: the count should be %zu",
                     entries);
    // unpicked is empty when every entry gets picked, so it can be added in either case.
    findings.note(line + unpicked);
    return;
  }
  line += "of the runs over a day, " + parts[0];
  if (parts.size() > 1) line += ", and " + parts[1];
  if (neverPicked > 0) line += "; ";
  findings.problem(line + unpicked);
}

}  // namespace kelvoma
