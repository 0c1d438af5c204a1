#include "command/kept_attributes.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "command/descriptor.h"
#include "command/open_descriptors.h"
#include "command/user_ids.h"

namespace kelvoma::command {

namespace {

// The inode flags that chattr lets a file's owner set, which a new file
// gets only when it is given them.
constexpr unsigned kOwnerFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL |
                                 FS_NODUMP_FL | FS_NOATIME_FL | FS_NOCOMP_FL | FS_NOTAIL_FL |
                                 FS_NOCOW_FL | FS_PROJINHERIT_FL | FS_DAX_FL;
// ... and those only the superuser of the system sets (CAP_SYS_RESOURCE).
constexpr unsigned kPrivilegedFlags = FS_JOURNAL_DATA_FL;
// The file system's own record of how it stores a file, which each of its
// files gets as it needs (the encryption from the directory it is made in).
constexpr unsigned kFileSystemFlags = FS_EXTENT_FL | FS_INLINE_DATA_FL | FS_HUGE_FILE_FL |
                                      FS_EOFBLOCKS_FL | FS_ENCRYPT_FL | FS_COMPRBLK_FL |
                                      FS_DIRTY_FL;

/// The flags this process can give a new file.
unsigned settableFlags() {
  return geteuid() == 0 && everyUserMapped() ? kOwnerFlags | kPrivilegedFlags : kOwnerFlags;
}

/// The inode flags of the file open as `fd` (not an O_PATH descriptor): 0
/// on a file system that has none; false when they cannot be read.
bool inodeFlags(int fd, unsigned& flags) {
  int value = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &value) == 0) {
    flags = static_cast<unsigned>(value);
    return true;
  }
  flags = 0;
  return errno == ENOTTY || errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS;
}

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

// The owner, the group, the extended attributes and ACL, and the mode, in
// that order: a change of owner clears the set-ID bits and the mode goes with
// the ACL's mask, so the mode comes last.
CopyOutcome keepWhatItCarried(int oldFile, const struct stat& old, int fresh) {
  struct stat now;
  if (fstat(fresh, &now) != 0) return CopyOutcome::writeFault;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      fchown(fresh, old.st_uid, old.st_gid) != 0) {
    return CopyOutcome::accessDenied;
  }
  if (!keepAttributes(oldFile, fresh)) return CopyOutcome::accessDenied;
  if (fchmod(fresh, old.st_mode & 07777) != 0) return CopyOutcome::accessDenied;
  // The system may drop a set-ID bit (narrower); anything else is refused.
  if (fstat(fresh, &now) != 0 || now.st_uid != old.st_uid || now.st_gid != old.st_gid ||
      (now.st_mode & 07777 & ~(old.st_mode & 07777)) != 0) {
    return CopyOutcome::accessDenied;
  }
  return CopyOutcome::ok;
}

CopyOutcome keepInodeFlags(int oldFile, int fresh) {
  unsigned old = 0;
  unsigned now = 0;
  if (!inodeFlags(oldFile, old) || !inodeFlags(fresh, now)) return CopyOutcome::accessDenied;
  const unsigned settable = settableFlags();
  const unsigned wanted = old & settable;
  // What the directory gave the new file and the old one did not have goes
  // too, where the process may take it away.
  const unsigned target = (now & ~settable) | wanted;
  if (target == now) return CopyOutcome::ok;
  int value = static_cast<int>(target);
  if (ioctl(fresh, FS_IOC_SETFLAGS, &value) != 0 && errno != EINVAL && errno != EPERM &&
      errno != EOPNOTSUPP && errno != ENOTTY) {
    return destinationOutcome(errno);
  }
  if (!inodeFlags(fresh, now) || (now & wanted) != wanted) return CopyOutcome::accessDenied;
  return CopyOutcome::ok;
}

}  // namespace kelvoma::command

namespace kelvoma::command {

namespace {

bool inOwnGroups(gid_t group) {
  if (group == getegid()) return true;
  int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  count = getgroups(count, groups.data());
  return count > 0 && std::find(groups.begin(), groups.begin() + count, group) != groups.end();
}

}  // namespace

KeptAttributes replaceKeeps(int file, const struct stat& old) {
  // An owner the user namespace does not map is nobody a new file can be given.
  if (mayBeUnmappedUser(old.st_uid) || mayBeUnmappedGroup(old.st_gid)) {
    return KeptAttributes::notOwner;
  }
  const std::string path = descriptorLink(file);
  // The flags are read through a descriptor that may read the file; one
  // that cannot be read keeps flags no one can tell.
  Descriptor reader(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  unsigned flags = 0;
  if (!reader.valid() || !inodeFlags(reader.get(), flags)) return KeptAttributes::notFlags;
  // Immutable and append-only files are refused before they get here.
  if ((flags & ~(settableFlags() | kFileSystemFlags | FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0) {
    return KeptAttributes::notFlags;
  }
  // The superuser may give a file any owner and any attribute.
  if (geteuid() == 0) return KeptAttributes::all;
  if (!isOwnUser(old.st_uid) || !inOwnGroups(old.st_gid)) return KeptAttributes::notOwner;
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
    return KeptAttributes::notAttributes;
  }
  return KeptAttributes::all;
}

}  // namespace kelvoma::command
