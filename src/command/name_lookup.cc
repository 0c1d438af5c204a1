#include "command/name_lookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "command/command_line.h"

namespace kelvoma::command {

std::string toHostSeparators(std::string_view written) {
  std::string name(written);
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return name;
}

std::string joinPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string matchEntry(const std::string& directory, std::string_view name) {
  std::string written(name);
  // A NUL byte would cut the name short in the system call and find another entry.
  if (name == "." || name == ".." || written.find('\0') != std::string::npos) return written;
  struct stat status;
  if (lstat(joinPath(directory, name).c_str(), &status) == 0 || errno != ENOENT) return written;

  DIR* entries = opendir(directory.empty() ? "." : directory.c_str());
  if (entries == nullptr) return written;
  std::string found;
  int matches = 0;
  while (const dirent* entry = readdir(entries)) {
    if (equalsIgnoringCase(entry->d_name, name)) {
      found = entry->d_name;
      ++matches;
    }
  }
  closedir(entries);
  return matches == 1 ? found : written;
}

std::string resolveName(std::string_view written) {
  const std::string name = toHostSeparators(written);
  std::string resolved = (!name.empty() && name.front() == '/') ? "/" : "";
  std::size_t position = 0;
  while (position < name.size()) {
    std::size_t end = name.find('/', position);
    if (end == std::string::npos) end = name.size();
    if (end > position) {
      std::string_view component = std::string_view(name).substr(position, end - position);
      resolved = joinPath(resolved, matchEntry(resolved, component));
    }
    position = end + 1;
  }
  if (!name.empty() && name.back() == '/' && resolved.back() != '/') resolved += '/';
  return resolved;
}

}  // namespace kelvoma::command
