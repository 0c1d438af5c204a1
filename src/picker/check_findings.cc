#include "picker/check_findings.h"

#include <algorithm>
#include <utility>

#include "picker/check_wording.h"

namespace kelvoma {

void ProblemGroup::close(const std::string& kind) {
  if (count_ > kListedPerKind)
    findings_.problem(format("%zu more entries ", count_ - kListedPerKind) + kind);
}

void SharedFaults::add(SharedKind kind, const std::string& subject, std::size_t entry,
                       std::string text) {
  auto found = std::find_if(shared_.begin(), shared_.end(), [&](const Shared& item) {
    return item.kind == kind && item.subject == subject;
  });
  if (found == shared_.end()) {
    shared_.push_back(Shared{kind, subject, entry, std::move(text), 0});
    return;
  }
  ++found->more;
}

void SharedFaults::tell(Findings& findings) const {
  for (const Shared& shared : shared_) {
    std::string line = shared.firstText;
    if (shared.more > 0)
      line += format(" (and for %zu more entr%s)", shared.more, shared.more == 1 ? "y" : "ies");
    findings.problem(line);
  }
}

}  // namespace kelvoma
