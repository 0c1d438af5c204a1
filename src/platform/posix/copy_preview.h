// The preview of a copy's names on a POSIX file system, for kelvoma --check:
// the command split into words as kelvoma-command splits it, each name found
// as kelvoma-command finds it (a backslash taken as a slash, each component
// matched without regard to case), and the rights looked at with those of
// the process. Nothing is opened for writing.
#pragma once

#include "command/name_lookup.h"
#include "platform/copy_preview.h"

namespace kelvoma::platform {

class PosixCopyPreviewer final : public CopyPreviewer {
 public:
  CopyPreview preview(std::string_view command) override;

 private:
  /// Each directory is read once for all the copies of one check.
  command::ListingCache listings_;
};

}  // namespace kelvoma::platform
