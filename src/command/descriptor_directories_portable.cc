/*
 * Gives the one prefix that needs neither /proc nor a PID.
 */
#include "command/descriptor_directories.h"

namespace kelvoma::command {

std::vector<std::string> descriptorDirectories() { return {"/dev/fd/"}; }

}  // namespace kelvoma::command
