#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <iterator>
#include <vector>

#include "command/link_walk.h"
#include "command/open_descriptors.h"
#include "command/path_descriptor.h"
#include "common/path_text.h"

namespace kelvoma::command {

namespace {

// The kernel follows at most 40 links in one lookup; so does the walk.
constexpr int kMostLinks = 40;

std::deque<std::string> componentsOf(const std::string& name) {
  std::vector<std::string> components = pathComponents(name);
  return {std::make_move_iterator(components.begin()), std::make_move_iterator(components.end())};
}

/// True when a link's text `target` leads only to a directory: it ends with
/// a separator, or with "." or "..".
bool namesDirectory(const std::string& target) {
  return target.ends_with('/') || target == "." || target == ".." || target.ends_with("/.") ||
         target.ends_with("/..");
}

}  // namespace

int walkLinks(int directory, const std::string& name, bool followLast, Descriptor& where,
              std::string& entry) {
  where = Descriptor(name.starts_with('/') ? openDirectoryToSearch(AT_FDCWD, "/")
                                           : fcntl(directory, F_DUPFD_CLOEXEC, 0));
  if (!where.valid()) return errno;
  std::deque<std::string> pending = componentsOf(name);
  // A name that ends with a separator names a directory: its last component
  // is followed as the ones before it.
  bool mustBeDirectory = name.ends_with('/');
  if (pending.empty()) {
    entry = ".";
    return 0;
  }
  int links = 0;
  while (!pending.empty()) {
    std::string component = std::move(pending.front());
    pending.pop_front();
    const bool last = pending.empty();
    struct stat status;
    if (fstatat(where.get(), component.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (last && errno == ENOENT && !mustBeDirectory) {
        entry = std::move(component);
        return 0;
      }
      return errno;
    }
    if (S_ISLNK(status.st_mode) && (!last || followLast || mustBeDirectory)) {
      if (++links > kMostLinks) return ELOOP;
      std::vector<char> buffer(4096);
      ssize_t length = readlinkat(where.get(), component.c_str(), buffer.data(), buffer.size());
      if (length < 0) return errno;
      if (length == 0 || static_cast<std::size_t>(length) >= buffer.size()) return ENAMETOOLONG;
      // A link whose text is not as long as its status says is not one of a
      // file system but one the kernel makes up, such as a descriptor's in
      // Linux's /proc: it is refused, as the Linux form refuses those.
      if (static_cast<off_t>(length) != status.st_size) return EACCES;
      const std::string target(buffer.data(), static_cast<std::size_t>(length));
      if (descriptorNamed(target)) return EACCES;
      // The kernel's own rules for links (such as fs.protected_symlinks) say
      // whether a lookup of this process may follow it ...
      struct stat through;
      if (fstatat(where.get(), component.c_str(), &through, 0) != 0 && errno != ENOENT) {
        return errno;
      }
      // ... and it is followed as it was when they were asked.
      struct stat again;
      if (fstatat(where.get(), component.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 ||
          !sameFile(again, status) || again.st_ctime != status.st_ctime) {
        return EACCES;
      }
      if (last && namesDirectory(target)) mustBeDirectory = true;
      std::deque<std::string> followed = componentsOf(target);
      pending.insert(pending.begin(), followed.begin(), followed.end());
      if (target.starts_with('/')) {
        where = Descriptor(openDirectoryToSearch(AT_FDCWD, "/"));
        if (!where.valid()) return errno;
      }
      if (pending.empty()) {
        entry = ".";
        return 0;
      }
      continue;
    }
    if (last && !mustBeDirectory) {
      entry = std::move(component);
      return 0;
    }
    if (!S_ISDIR(status.st_mode)) return S_ISLNK(status.st_mode) ? ELOOP : ENOTDIR;
    if (last) {
      entry = std::move(component);
      return 0;
    }
    Descriptor next(
        openat(where.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid() && errno == EACCES) {
      next = Descriptor(openDirectoryToSearch(where.get(), component.c_str()));
      // Only a directory that is still the one looked at.
      struct stat opened;
      if (next.valid() && (fstat(next.get(), &opened) != 0 || !sameFile(opened, status))) {
        return EACCES;
      }
    }
    if (!next.valid()) return errno;
    where = std::move(next);
  }
  entry = ".";
  return 0;
}

}  // namespace kelvoma::command
