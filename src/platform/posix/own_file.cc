#include "platform/posix/own_file.h"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kelvoma::platform {

namespace {

/// `name` from the current directory, the one kelvoma started in, which -C
/// leaves; `name` itself when that directory cannot be told.
std::string fromCurrentDirectory(const std::string& name) {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return name;
  return std::string(buffer) + "/" + name;
}

/// The file `name` leads to, links followed, as the system names the file
/// that runs; `name` itself when it leads nowhere.
std::string resolved(const std::string& name) {
  char* path = ::realpath(name.c_str(), nullptr);
  if (path == nullptr) return name;
  std::string file = path;
  std::free(path);
  return file;
}

}  // namespace

std::string ownFileByName(const std::string& argv0) {
  if (argv0.starts_with('/')) return resolved(argv0);
  if (argv0.find('/') != std::string::npos) return resolved(fromCurrentDirectory(argv0));
  const char* path = std::getenv("PATH");
  const std::string directories = path ? path : "";
  std::size_t start = 0;
  while (start <= directories.size()) {
    const std::size_t colon = directories.find(':', start);
    const std::string directory = directories.substr(start, colon - start);
    const std::string candidate = (directory.empty() ? std::string(".") : directory) + "/" + argv0;
    if (::access(candidate.c_str(), X_OK) == 0)
      return resolved(candidate.starts_with('/') ? candidate : fromCurrentDirectory(candidate));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return argv0;
}

}  // namespace kelvoma::platform
