// The list file on a POSIX file system: opened read-only and close-on-exec
// (the command interpreter never inherits it), read in large blocks.
//
// A list that makes its reader wait (a FIFO no one writes, or one held open
// without data) must not hold kelvoma where no key reaches it: the open does
// not wait (O_NONBLOCK), and each read of such a file waits
// (waitWithSignalsLetThrough) with the keyboard watch's signals let through
// only there, giving up when a request comes. Any read returns at once, unread, while a request is
// pending, so a long read of a regular file is broken off between blocks.
#pragma once

#include <set>
#include <string>

#include "platform/files.h"

namespace kelvoma::platform {

class PosixFiles : public Files {
 public:
  OpenResult openForReading(std::string_view name) override;
  ReadResult read(int handle, std::span<std::uint8_t> into) override;
  ErrorNumber close(int handle) override;
  /// From stat(2): the owner by getpwuid_r, the write bits of group and
  /// others; a group-writable file of the user's own group, with no other
  /// member, is not writable by others.
  std::optional<OtherWriters> otherWritersOf(std::string_view name) override;

 private:
  /// The open files that are not regular files: their reads may wait.
  std::set<int> waiting_;
};

/// -C DIR: the working directory of the run or the check, and of the
/// interpreter the run starts, becomes `name`; 0, or why it cannot
/// (Path not found, Path/File access error).
ErrorNumber enterDirectory(const std::string& name);

}  // namespace kelvoma::platform
