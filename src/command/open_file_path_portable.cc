#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "command/descriptor.h"
#include "command/link_walk.h"
#include "command/open_file_path.h"

namespace kelvoma::command {

namespace {

/// The entry of the directory `parent` that is the directory `child`; empty
/// when none is (or the parent cannot be read).
std::string entryOf(int parent, const struct stat& child) {
  const int fd = openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  DIR* entries = fdopendir(fd);
  if (entries == nullptr) {
    close(fd);
    return {};
  }
  std::string found;
  while (const dirent* entry = readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // The entry's own status, not the inode readdir gives: a directory
    // mounted there shows the inode of the mount's root only this way.
    struct stat status;
    if (fstatat(parent, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameFile(status, child)) {
      found = name;
      break;
    }
  }
  closedir(entries);
  return found;
}

/// The paths found so far, by the directory's device and inode: a check of
/// many copies asks for the same few directories again and again.
struct DirectoryId {
  dev_t device;
  ino_t inode;
  bool operator==(const DirectoryId&) const = default;
};
struct DirectoryIdHash {
  std::size_t operator()(const DirectoryId& id) const {
    return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.inode) * 1000003u ^
                                      static_cast<std::uint64_t>(id.device));
  }
};
std::unordered_map<DirectoryId, std::string, DirectoryIdHash>& foundPaths() {
  static std::unordered_map<DirectoryId, std::string, DirectoryIdHash> paths;
  return paths;
}

/// The path of the directory open as `fd`, found by walking its parents up
/// to the root as getcwd does; none when a parent cannot be read.
std::optional<std::string> walkUp(int fd) {
  Descriptor current(fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!current.valid()) return std::nullopt;
  std::vector<std::string> names;
  for (int depth = 0; depth < PATH_MAX / 2; ++depth) {
    struct stat status;
    if (fstat(current.get(), &status) != 0) return std::nullopt;
    Descriptor parent(openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat above;
    if (!parent.valid() || fstat(parent.get(), &above) != 0) return std::nullopt;
    if (sameFile(above, status)) {
      std::string path;
      for (auto name = names.rbegin(); name != names.rend(); ++name) path += '/' + *name;
      return path.empty() ? std::string("/") : path;
    }
    std::string name = entryOf(parent.get(), status);
    if (name.empty()) return std::nullopt;
    names.push_back(std::move(name));
    current = std::move(parent);
  }
  return std::nullopt;
}

/// The path of the directory open as `fd`: a path found before is taken
/// again while it still leads to that directory.
std::optional<std::string> pathOfDirectory(int fd) {
  struct stat status;
  if (fstat(fd, &status) != 0) return std::nullopt;
  const DirectoryId id{status.st_dev, status.st_ino};
  if (auto known = foundPaths().find(id); known != foundPaths().end()) {
    struct stat there;
    if (stat(known->second.c_str(), &there) == 0 && sameFile(there, status)) return known->second;
    foundPaths().erase(known);
  }
  std::optional<std::string> path = walkUp(fd);
  if (path) foundPaths()[id] = *path;
  return path;
}

/// The paths of the names files were opened by, by descriptor, with the
/// file each was open on.
struct OpenedName {
  dev_t device;
  ino_t inode;
  std::string path;
};
std::unordered_map<int, OpenedName>& openedNames() {
  static std::unordered_map<int, OpenedName> names;
  return names;
}

}  // namespace

void noteOpenedName(int fd, int directory, const std::string& entry) {
  struct stat status;
  Descriptor where;
  std::string last;
  if (fstat(fd, &status) != 0 || walkLinks(directory, entry, true, where, last) != 0) return;
  if (std::optional<std::string> path = pathOfOpenFile(where.get(), last)) {
    openedNames()[fd] = {status.st_dev, status.st_ino, std::move(*path)};
  }
}

std::optional<std::string> pathOfOpenFile(int fd, std::string_view entry) {
  struct stat status;
  if (fstat(fd, &status) != 0) return std::nullopt;
  std::optional<std::string> path;
  if (S_ISDIR(status.st_mode)) {
    path = pathOfDirectory(fd);
  } else {
#ifdef F_GETPATH
    std::vector<char> buffer(PATH_MAX);
    if (fcntl(fd, F_GETPATH, buffer.data()) == 0) path = std::string(buffer.data());
#endif
    const auto noted = openedNames().find(fd);
    if (!path && noted != openedNames().end() && noted->second.device == status.st_dev &&
        noted->second.inode == status.st_ino)
      path = noted->second.path;
  }
  if (!path || entry.empty()) return path;
  if (*path != "/") *path += '/';
  return path->append(entry);
}

}  // namespace kelvoma::command
