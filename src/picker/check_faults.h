// The faults of entries' copies in the words of kelvoma --check, on both
// paths a previewer takes: the interpreter's own plan of the copy (its
// faults, what a copy that runs writes) and, for a backend without one, the
// brief answers of the preview (the names, the first source in trouble, the
// destination).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "picker/check_findings.h"
#include "picker/text.h"
#include "platform/copy_preview.h"

namespace kelvoma {

class CopyFaultWording {
 public:
  /// `interpreter`: the interpreter whose reading the previews follow, as
  /// the check names it; `utf8`: whether the output takes UTF-8.
  CopyFaultWording(Findings& findings, std::string interpreter, bool utf8);

  /// Tells a command with a line end inside it (an LF in a CR-ended line):
  /// the bundled interpreter refuses it whole, and an interpreter that ended
  /// the command there would copy onto a file that no word names. Returns
  /// whether it had one.
  bool lineEndInside(const std::string& name, std::string_view command);

  /// An entry, `name` ("entry K, "BYTES","), of `entryBytes` bytes, as the
  /// interpreter's own plan of its copy finds it.
  void planned(std::size_t entry, const std::string& name, std::size_t entryBytes,
               const platform::CopyPreview& preview);

  /// An entry as a backend without the interpreter's plan previews it.
  void unplanned(const std::string& name, const Text& command,
                 const platform::CopyPreview& preview);

  /// Writes what is left once every entry was looked at: how many more
  /// entries each group had, the faults all entries share, and the first
  /// destination problem of the unplanned path.
  void close();

 private:
  std::string shown(std::string_view bytes) const;
  std::string shownName(std::string_view name) const;
  std::string driveText(const platform::CopyPreview::Fault& fault) const;
  std::string reasonText(const platform::CopyPreview::Fault& fault) const;
  void tellTarget(const platform::CopyPreview& preview);

  Findings& findings_;
  const std::string interpreter_;
  const bool utf8_;
  ProblemGroup refused_{findings_};
  ProblemGroup missing_{findings_};
  SharedFaults shared_;
  bool targetSeen_ = false;
  platform::CopyPreview targetPreview_;
};

}  // namespace kelvoma
