/*
 * Reads an open file's path from its descriptor link at the time of asking, so nothing is noted at
 * opening.
 */
#include <unistd.h>

#include <vector>

#include "command/open_file_path.h"
#include "command/proc_descriptor_link.h"

namespace kelvoma::command {

std::optional<std::string> pathOfOpenFile(int fd, std::string_view entry) {
  std::vector<char> buffer(4096);
  ssize_t length = readlink(descriptorLink(fd).c_str(), buffer.data(), buffer.size());
  // A link that fills the buffer may have been cut short, so it gives none.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
  std::string path(buffer.data(), static_cast<std::size_t>(length));
  if (entry.empty()) return path;
  if (path != "/") path += '/';
  return path.append(entry);
}

// The kernel knows the path of every open file.
void noteOpenedName(int, int, const std::string&) {}

}  // namespace kelvoma::command
