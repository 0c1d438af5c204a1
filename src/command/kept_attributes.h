// What a replaced file carried and its new file must carry too: the owner,
// the group, the extended attributes the process can list (the ACL among
// them), the inode flags that chattr sets, and the mode. trusted.*
// attributes are listed only to a process with CAP_SYS_ADMIN: another
// process never learns that a file has them, and its new file goes without.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "command/copy_outcome.h"

namespace kelvoma::command {

/// Gives `fresh` the old file's owner, group, extended attributes, ACL and
/// mode. Whatever cannot be kept refuses the copy (accessDenied), so that the
/// new file never gives an access the old one did not give.
CopyOutcome keepWhatItCarried(int oldFile, const struct stat& old, int fresh);

/// Gives the new, still empty file `fresh` the inode flags of `oldFile`
/// that chattr sets (+d +A +S +c +C ...; the file system's own, such as
/// extents, are its own affair), so that it is written as the old one was;
/// accessDenied when they cannot all be set.
CopyOutcome keepInodeFlags(int oldFile, int fresh);

/// Whether a new file of this process can be given what the file `old`
/// (looked at as `file`, path_descriptor.h) carries: its owner and
/// group (never an owner the user namespace leaves unmapped, user_ids.h),
/// extended attributes of the kinds the process may set and read, and inode
/// flags it may set. Nothing is changed.
enum class KeptAttributes : std::uint8_t { all, notOwner, notAttributes, notFlags };
KeptAttributes replaceKeeps(int file, const struct stat& old);

}  // namespace kelvoma::command
