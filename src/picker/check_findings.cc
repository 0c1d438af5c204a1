/*
 * Keeps long lists of findings short in two ways. A group writes its lines until the limit, and
 * close() adds how many were left out. Shared faults are merged by kind and subject in add() and
 * written by tell(), each in the words of one entry; pickedAt() sets the entry add() compares
 * with, so it must be called first.
 */
#include "picker/check_findings.h"

#include <algorithm>
#include <utility>

#include "picker/check_wording.h"

namespace kelvoma {

void ProblemGroup::close(const std::string& kind) {
  // With 13 lines added, 10 were written and 3 are counted here.
  if (count_ <= kListedPerKind) return;
  const std::string line = format("%zu more entries ", count_ - kListedPerKind) + kind;
  if (notes_)
    findings_.note(line);
  else
    findings_.problem(line);
}

void SharedFaults::pickedAt(std::size_t entry, std::string run) {
  pickedEntry_ = entry;
  pickedRun_ = std::move(run);
}

void SharedFaults::add(SharedKind kind, const std::string& subject, std::size_t entry,
                       std::string text, bool leads) {
  auto found = std::find_if(shared_.begin(), shared_.end(), [&](const Shared& item) {
    return item.kind == kind && item.subject == subject;
  });
  if (found == shared_.end())
    found = shared_.insert(shared_.end(), Shared{kind, subject, {}, {}, {}, 0});
  Shared& shared = *found;
  ++shared.entries;
  // Entries count from 1, so while pickedEntry_ is 0 none matches.
  if (leads && entry == pickedEntry_) shared.picked = {entry, text};
  if (leads && shared.leading.entry == 0) shared.leading = {entry, text};
  // Moves text away, so it must stay after the two lines that copy it.
  if (shared.any.entry == 0) shared.any = {entry, std::move(text)};
}

void SharedFaults::tell(Findings& findings) const {
  for (const Shared& shared : shared_) {
    // Has to be a reference, as the addresses compared below tell which of the three was chosen.
    const Seen& told = shared.picked.entry != 0    ? shared.picked
                       : shared.leading.entry != 0 ? shared.leading
                                                   : shared.any;
    std::string line = told.text;
    if (shared.kind == SharedKind::destinationLine) {
      if (&told == &shared.picked)
        line += format(" (the first fault of %s, which picks entry %zu)", pickedRun_.c_str(),
                       told.entry);
      else if (&told == &shared.leading)
        line += format(" (first with entry %zu)", told.entry);
      else
        line +=
            format(" (first with entry %zu, whose run meets another fault before it)", told.entry);
    }
    const std::size_t more = shared.entries - 1;
    if (more > 0) line += format(" (and for %zu more entr%s)", more, more == 1 ? "y" : "ies");
    findings.problem(line);
  }
}

}  // namespace kelvoma
