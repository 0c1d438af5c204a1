// The attributes a file carries beside its status that decide how it may be
// written: immutable, append-only, and whether it is the root of a mount (a
// file or directory mounted over its name). Linux reads them with statx; the
// portable form reads the flags of st_flags where the system has them (the
// BSDs, macOS) and judges a mount by the device of the file and of the
// directory its name is in.
#pragma once

#include <sys/stat.h>

namespace kelvoma::command {

struct FileAttributes {
  bool immutable = false;
  bool appendOnly = false;
  /// Known only where the system reports it with the attributes (Linux);
  /// isMountRoot judges it everywhere.
  bool mountRoot = false;
};

/// The attributes of the file open as `fd` (a descriptor opened only to look
/// at the file will do), those the file system reports; none when they
/// cannot be read.
FileAttributes attributesOf(int fd);

/// True when the file whose status is `status`, with the attributes
/// `attributes`, is mounted over its name in `directory`.
bool isMountRoot(const FileAttributes& attributes, const struct stat& status, int directory);

}  // namespace kelvoma::command
