// The flags of a file beside its mode that say how it is kept and written
// (chattr's on Linux: +d +A +S +c +C ...; chflags' on the BSDs and macOS:
// nodump, hidden, ...), which a new file has only when it is given them.
// The portable form reads st_flags and sets them with fchflags where the
// system has them; where it has none, every file has no flags.
#pragma once

namespace kelvoma::command {

/// The flags a file's owner may set, those only the superuser of the system
/// sets, those the file system keeps as its own record of the file (which
/// each file gets as it needs), and immutable and append-only.
unsigned ownerInodeFlags();
unsigned privilegedInodeFlags();
unsigned fileSystemInodeFlags();
unsigned lockingInodeFlags();

/// The flags of the file open as `fd` for reading or writing: 0 on a file
/// system that has none; false when they cannot be read.
bool inodeFlags(int fd, unsigned& flags);

/// The same for a file looked at only (path_descriptor.h, descriptor_link_open.h):
/// false too when it cannot be opened to read them.
bool inodeFlagsOfLookedAt(int file, unsigned& flags);

/// Sets the flags of the file open as `fd`; 0, or -1 with errno set
/// (EINVAL, EPERM, EOPNOTSUPP or ENOTTY for flags the file system or the
/// process may not set).
int setInodeFlags(int fd, unsigned flags);

}  // namespace kelvoma::command
