// The list file on Windows: CreateFileW, read-only, shared with writers
// (a list may be written while it is read), never inherited by the
// interpreter. Names are matched without regard to case by the file system
// itself. Handles are indexes into the backend's own table. Includes no
// system header (a system handle is held as void*).
#pragma once

#include <vector>

#include "platform/files.h"

namespace kelvoma::platform {

class WindowsFiles : public Files {
 public:
  ~WindowsFiles() override;
  OpenResult openForReading(std::string_view name) override;
  ReadResult read(int handle, std::span<std::uint8_t> into) override;
  ErrorNumber close(int handle) override;

 private:
  void* handleOf(int handle) const;
  std::vector<void*> open_;  ///< handle n is open_[n - kFirstHandle]
};

}  // namespace kelvoma::platform
