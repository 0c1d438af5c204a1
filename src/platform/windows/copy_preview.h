// The preview of a copy's names on Windows, for kelvoma --check, as cmd.exe's
// copy reads them once cmd.exe has parsed the line (%NAME% of a variable
// that is set replaced, carets taken out, the command ended at '&' or '|',
// redirections left out): the words after "copy" split at blanks and tabs, double
// quotes keeping blanks inside a name (and taken out of it), a word that
// begins with '/' a switch (/A /B /V /Y /-Y /D /N /Z /L are known, and
// change nothing the check looks at), '+' joining sources. The file system
// matches the names without regard to case. Only read-only calls: the
// attributes, a search for a name with wildcards, and an open for reading
// of each source that is closed at once. Includes no system header.
#pragma once

#include "platform/copy_preview.h"

namespace kelvoma::platform {

class WindowsCopyPreviewer final : public CopyPreviewer {
 public:
  CopyPreview preview(std::string_view command) override;
  std::string interpreterName() const override { return "cmd.exe"; }
};

}  // namespace kelvoma::platform
