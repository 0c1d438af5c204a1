/*
 * Builds the list anew at each call, so that a forked child gets its own PID.
 */
#include <unistd.h>

#include "command/descriptor_directories.h"

namespace kelvoma::command {

std::vector<std::string> descriptorDirectories() {
  return {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/",
          "/proc/" + std::to_string(getpid()) + "/fd/"};
}

}  // namespace kelvoma::command
