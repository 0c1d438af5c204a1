#include <string>

#include "platform/posix/own_file.h"

namespace kelvoma::platform {
namespace {

/// What ownFile() found last.
std::string found;

}  // namespace

std::string ownFile(const std::string& argv0) {
  found = ownFileByName(argv0);
  return found;
}

// The name found at the start: the file that runs as long as no one renames
// or replaces it meanwhile. A name that was not found is none: opened from
// another directory it would be another file.
std::string ownFileToOpen() { return found.starts_with('/') ? found : std::string(); }

}  // namespace kelvoma::platform
