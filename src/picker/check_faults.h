// The faults of entries' copies in the words of kelvoma --check, as the
// preview of each copy lists them (common/copy_fault.h), and what a copy
// that runs writes where only the copy can tell whether it takes it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "common/copy_fault.h"
#include "picker/check_findings.h"
#include "picker/text.h"
#include "platform/copy_preview.h"

namespace kelvoma {

class CopyFaultWording {
 public:
  /// `interpreter`: the interpreter whose reading the previews follow, as
  /// the check names it; `utf8`: whether the output takes UTF-8.
  CopyFaultWording(Findings& findings, std::string interpreter, bool utf8);

  /// The faults of an entry's copy, `name` ("entry K, "BYTES","), of
  /// `entryBytes` bytes, whose command is `command`, as the preview finds
  /// them; with none, what the copy writes, where only the copy can tell
  /// whether it takes it. A fault with the interpreter's message is told
  /// with it; one without (a backend that cannot say the interpreter's
  /// words) is told by its kind.
  void tell(std::size_t entry, const std::string& name, std::size_t entryBytes, const Text& command,
            const platform::CopyPreview& preview);

  /// Writes what is left once every entry was looked at: how many more
  /// entries each group had, and the faults all entries share.
  void close();

  /// The entry the run at the time asked about picks, and that run in words.
  void pickedAt(std::size_t entry, std::string run) { shared_.pickedAt(entry, std::move(run)); }

 private:
  std::string shown(std::string_view bytes) const;
  std::string shownName(std::string_view name) const;
  std::string driveText(const CopyFault& fault) const;
  std::string reasonText(const CopyFault& fault) const;
  /// `leads`: the fault is the first the entry's run meets.
  void tellWithMessage(std::size_t entry, const std::string& name, std::size_t entryBytes,
                       const CopyFault& fault, bool leads);
  void tellByKind(std::size_t entry, const std::string& name, const Text& command,
                  const CopyFault& fault, bool leads);
  void tellWrites(std::size_t entry, const platform::CopyPreview& preview);

  Findings& findings_;
  const std::string interpreter_;
  const bool utf8_;
  ProblemGroup refused_{findings_};
  ProblemGroup missing_{findings_};
  SharedFaults shared_;
};

}  // namespace kelvoma
