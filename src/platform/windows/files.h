// The list file on Windows: CreateFileW, read-only, shared with writers
// (a list may be written while it is read), never inherited by the
// interpreter. Names are matched without regard to case by the file system
// itself. Handles are indexes into the backend's own table. Includes no
// system header (a system handle is held as void*).
//
// A list that makes its reader wait (a pipe whose writer is slow) must not
// hold kelvoma where no key reaches it: the files are opened for overlapped
// reads, and a read that waits for data looks for a key request every
// 20 ms, cancelling itself (CancelIoEx) when one comes. Any read returns at
// once, unread, while a request is pending, so a long read is broken off
// between blocks.
#pragma once

#include <cstdint>
#include <string>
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
  struct OpenFile {
    void* handle;
    std::uint64_t offset;  ///< where the next read starts
  };
  /// The open file of `handle`, or null.
  OpenFile* fileOf(int handle);
  std::vector<OpenFile> open_;  ///< handle n is open_[n - kFirstHandle]
  void* readDone_ = nullptr;    ///< the event of the read in progress
};

/// -C DIR: the working directory of the run or the check, and of the
/// interpreter the run starts, becomes `name` (bytes in the OEM code page,
/// as the list's names); 0, or why it cannot.
ErrorNumber enterDirectory(const std::string& name);

}  // namespace kelvoma::platform
