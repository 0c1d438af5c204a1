// The list file on a POSIX file system: opened read-only and close-on-exec
// (the command interpreter never inherits it), read in large blocks.
#pragma once

#include "platform/files.h"

namespace kelvoma::platform {

class PosixFiles : public Files {
 public:
  OpenResult openForReading(std::string_view name) override;
  ReadResult read(int handle, std::span<std::uint8_t> into) override;
  ErrorNumber close(int handle) override;
};

}  // namespace kelvoma::platform
