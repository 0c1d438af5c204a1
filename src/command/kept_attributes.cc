#include "command/kept_attributes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "command/extended_attributes.h"
#include "command/inode_flags.h"
#include "command/user_ids.h"

namespace kelvoma::command {

namespace {

/// The flags this process can give a new file.
unsigned settableFlags() {
  return geteuid() == 0 && everyUserMapped() ? ownerInodeFlags() | privilegedInodeFlags()
                                             : ownerInodeFlags();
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
  if (!keepExtendedAttributes(oldFile, fresh)) return CopyOutcome::accessDenied;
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
  if (setInodeFlags(fresh, target) != 0 && errno != EINVAL && errno != EPERM &&
      errno != EOPNOTSUPP && errno != ENOTTY) {
    return destinationOutcome(errno);
  }
  if (!inodeFlags(fresh, now) || (now & wanted) != wanted) return CopyOutcome::accessDenied;
  return CopyOutcome::ok;
}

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
  // Flags that cannot be read are flags no one can tell.
  unsigned flags = 0;
  if (!inodeFlagsOfLookedAt(file, flags)) return KeptAttributes::notFlags;
  // Immutable and append-only files are refused before they get here.
  if ((flags & ~(settableFlags() | fileSystemInodeFlags() | lockingInodeFlags())) != 0) {
    return KeptAttributes::notFlags;
  }
  // What cannot be seen cannot be kept, not even by the superuser.
  if (!extendedAttributesSeen(file)) return KeptAttributes::notAttributes;
  // The superuser may give a file any owner and any attribute.
  if (geteuid() == 0) return KeptAttributes::all;
  if (!isOwnUser(old.st_uid) || !inOwnGroups(old.st_gid)) return KeptAttributes::notOwner;
  if (!extendedAttributesKept(file)) return KeptAttributes::notAttributes;
  return KeptAttributes::all;
}

}  // namespace kelvoma::command
