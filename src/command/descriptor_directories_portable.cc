#include <string>
#include <vector>

#include "command/descriptor_directories.h"

namespace kelvoma::command {

// The BSDs and macOS name a process's descriptors under /dev/fd alone.
std::vector<std::string> descriptorDirectories() { return {"/dev/fd/"}; }

}  // namespace kelvoma::command
