#include "platform/posix/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/posix/errno_table.h"

namespace kelvoma::platform {
namespace {

char foldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return foldCase(x) == foldCase(y);
         });
}

/// The entry of the current directory whose name equals `name` without
/// regard to case; of several, the one that sorts first bytewise.
std::string caseInsensitiveMatch(std::string_view name) {
  std::vector<std::string> matches;
  if (DIR* directory = opendir(".")) {
    while (dirent* entry = readdir(directory))
      if (equalIgnoringCase(entry->d_name, name)) matches.emplace_back(entry->d_name);
    closedir(directory);
  }
  if (matches.empty()) return {};
  return *std::min_element(matches.begin(), matches.end());
}

int openReadOnly(const std::string& name) {
  int fd;
  do fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

OpenResult PosixFiles::openForReading(std::string_view name) {
  int fd = openReadOnly(std::string(name));
  if (fd < 0 && errno == ENOENT && name.find('/') == std::string_view::npos) {
    std::string other = caseInsensitiveMatch(name);
    if (!other.empty())
      fd = openReadOnly(other);
    else
      errno = ENOENT;
  }
  if (fd < 0) return {-1, openErrorNumber(errno)};
  return {fd, 0};
}

ReadResult PosixFiles::read(int handle, std::span<std::uint8_t> into) {
  for (;;) {
    ssize_t got = ::read(handle, into.data(), into.size());
    if (got >= 0) return {static_cast<std::size_t>(got), 0};
    if (errno != EINTR) return {0, readErrorNumber(errno)};
  }
}

ErrorNumber PosixFiles::close(int handle) {
  if (::close(handle) == 0 || errno == EINTR) return 0;
  return readErrorNumber(errno);
}

}  // namespace kelvoma::platform
