// The scratch trees of the targets that run copies, walked after every input
// with plain calls: getdents64 into a block on the stack and read into the
// text, not a directory stream and ifstream, which take and clear buffers of
// 32 and 8 KiB for every directory and file (under the sanitizers that cost
// more than the walk itself).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "fuzz_input.h"

namespace kelvoma::fuzz {

/// The file at `path`, whole, read through a link as a copy reads it
/// (empty when it cannot be opened; a FIFO is not waited for).
KELVOMA_ORACLE inline std::string wholeFile(const std::string& path) {
  std::string content;
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return content;
  char block[4096];
  for (;;) {
    const ssize_t got = read(descriptor, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    content.append(block, static_cast<std::size_t>(got));
  }
  close(descriptor);
  return content;
}

/// Calls `visit(path, relative, status)` for every entry below `directory`,
/// depth first, `status` as lstat gives it (an entry lstat cannot see is
/// left out); `relative` is the path below the walk's top. Directories are
/// entered, links are not.
template <typename Visit>
KELVOMA_ORACLE void walkTree(const std::string& directory, const std::string& relative,
                             Visit&& visit) {
  const int listing = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  alignas(8) char block[4096];
  for (;;) {
    const ssize_t got = getdents64(listing, block, sizeof block);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* found = reinterpret_cast<const dirent64*>(block + at);
      at += found->d_reclen;
      const std::string name = found->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = directory + "/" + name;
      const std::string below = relative.empty() ? name : relative + "/" + name;
      struct stat status;
      if (lstat(path.c_str(), &status) != 0) continue;
      visit(path, below, status);
      if (S_ISDIR(status.st_mode)) walkTree(path, below, visit);
    }
  }
  close(listing);
}

}  // namespace kelvoma::fuzz
