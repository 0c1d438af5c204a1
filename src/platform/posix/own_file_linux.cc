#include <limits.h>
#include <unistd.h>

#include <string>

#include "platform/posix/own_file.h"

namespace kelvoma::platform {
namespace {

constexpr const char* kOwnFile = "/proc/self/exe";

}  // namespace

std::string ownFile(const std::string& argv0) {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink(kOwnFile, buffer, sizeof buffer - 1);
  if (length > 0) return std::string(buffer, static_cast<std::size_t>(length));
  return ownFileByName(argv0);
}

// The kernel's link opens the very file that runs, even once its name is
// gone or another file has taken it.
std::string ownFileToOpen() { return kOwnFile; }

}  // namespace kelvoma::platform
