#include "command/open_descriptors.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "command/command_line.h"
#include "command/name_lookup.h"

namespace kelvoma::command {

namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::optional<int> decimal(std::string_view digits) {
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

/// The descriptor a name of the process's own open files stands for:

}  // namespace

std::optional<int> descriptorNamed(std::string_view written) {
  std::string name;
  for (char c : toHostSeparators(written)) {
    if (c == '/' && !name.empty() && name.back() == '/') continue;
    name += c;
  }
  if (equalsIgnoringCase(name, "/dev/stdin")) return 0;
  if (equalsIgnoringCase(name, "/dev/stdout")) return 1;
  if (equalsIgnoringCase(name, "/dev/stderr")) return 2;
  const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
  for (std::string_view prefix :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
        std::string_view("/proc/thread-self/fd/"), std::string_view(own)}) {
    if (startsWithIgnoringCase(name, prefix)) {
      return decimal(std::string_view(name).substr(prefix.size()));
    }
  }
  return std::nullopt;
}

/// openat by the kernel's rules, refusing (EACCES) a name that goes through a
/// descriptor link of /proc: reopening such a file would write it at the start
/// instead of where its descriptor stands.
int openWithoutDescriptorLinks(int directory, const std::string& name, int flags, mode_t mode) {
  struct open_how how = {};
  how.flags = static_cast<unsigned long long>(flags);
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = RESOLVE_NO_MAGICLINKS;
  long fd = syscall(SYS_openat2, directory, name.c_str(), &how, sizeof how);
  if (fd >= 0) return static_cast<int>(fd);
  if (errno == ENOSYS) return openat(directory, name.c_str(), flags, mode);
  if (errno == ELOOP) {
    // A true loop of links fails this way too.
    int probe = openat(directory, name.c_str(), O_PATH | O_CLOEXEC);
    if (probe >= 0) {
      close(probe);
      errno = EACCES;
    } else {
      errno = ELOOP;
    }
  }
  return -1;
}

std::string descriptorLink(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

std::optional<std::string> pathOfOpenFile(int fd, std::string_view entry) {
  std::vector<char> buffer(4096);
  ssize_t length = readlink(descriptorLink(fd).c_str(), buffer.data(), buffer.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
  std::string path(buffer.data(), static_cast<std::size_t>(length));
  if (entry.empty()) return path;
  if (path != "/") path += '/';
  return path.append(entry);
}

bool locateOpenFile(int fd, const struct stat& status, Descriptor& directory, std::string& name) {
  std::optional<std::string> found = pathOfOpenFile(fd);
  if (!found || !found->starts_with('/')) return false;
  const std::string& path = *found;
  std::size_t slash = path.rfind('/');
  name = path.substr(slash + 1);
  directory = Descriptor(
      open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat entry;
  return directory.valid() && !name.empty() &&
         fstatat(directory.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
         sameFile(entry, status);
}

}  // namespace kelvoma::command
