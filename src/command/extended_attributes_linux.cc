#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "command/extended_attributes.h"
#include "command/proc_descriptor_link.h"

namespace kelvoma::command {

namespace {

std::vector<std::string> attributeNames(int fd) {
  std::vector<std::string> names;
  for (std::size_t size = 1024; size <= 1024 * 1024; size *= 4) {
    std::vector<char> buffer(size);
    ssize_t length = flistxattr(fd, buffer.data(), buffer.size());
    if (length < 0 && errno == ERANGE) continue;
    for (ssize_t i = 0; i < length;) {
      std::string name(buffer.data() + i);
      i += static_cast<ssize_t>(name.size()) + 1;
      if (!name.empty()) names.push_back(std::move(name));
    }
    break;
  }
  return names;
}

bool attributeValue(int fd, const std::string& name, std::string& value) {
  for (std::size_t size = 256; size <= 4 * 1024 * 1024; size *= 4) {
    std::vector<char> buffer(size);
    ssize_t length = fgetxattr(fd, name.c_str(), buffer.data(), buffer.size());
    if (length >= 0) {
      value.assign(buffer.data(), static_cast<std::size_t>(length));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

/// Gives `fresh` exactly the extended attributes of `old`, the ACL
/// (system.posix_acl_access) among them; false when one cannot be set or one
/// that `fresh` got from its directory cannot be removed.
bool keepAttributes(int old, int fresh) {
  const std::vector<std::string> wanted = attributeNames(old);
  for (const std::string& name : attributeNames(fresh)) {
    if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) continue;
    if (fremovexattr(fresh, name.c_str()) != 0 && errno != ENODATA) return false;
  }
  for (const std::string& name : wanted) {
    std::string value;
    if (!attributeValue(old, name, value)) return false;
    std::string present;
    if (attributeValue(fresh, name, present) && present == value) continue;
    if (fsetxattr(fresh, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

}  // namespace

bool extendedAttributesSeen(int) { return true; }

bool keepExtendedAttributes(int old, int fresh) { return keepAttributes(old, fresh); }

bool extendedAttributesKept(int file) {
  const std::string path = descriptorLink(file);
  std::vector<char> names(64 * 1024);
  ssize_t length = listxattr(path.c_str(), names.data(), names.size());
  const bool readable = faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
  for (ssize_t i = 0; i < length;) {
    const std::string name(names.data() + i);
    i += static_cast<ssize_t>(name.size()) + 1;
    // An owner sets the user and ACL attributes of its files, and reads the
    // user ones only with the right to read the file.
    if (name.starts_with("system.posix_acl_")) continue;
    if (name.starts_with("user.") && readable) continue;
    return false;
  }
  return true;
}

}  // namespace kelvoma::command
