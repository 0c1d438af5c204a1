/*
 * Splits paths at '/' purely as text, so "." and ".." are names like others.
 */
#include "common/path_text.h"

namespace kelvoma {

std::string parentDirectory(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::vector<std::string> pathComponents(std::string_view path) {
  std::vector<std::string> components;
  std::size_t position = 0;
  while (position < path.size()) {
    std::size_t end = path.find('/', position);
    if (end == std::string_view::npos) end = path.size();
    if (end > position) components.emplace_back(path.substr(position, end - position));
    // Steps past the '/'; after a last name this is size() + 1, which still ends the loop.
    position = end + 1;
  }
  return components;
}

}  // namespace kelvoma
