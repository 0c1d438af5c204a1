// The extended attributes of a file (the ACL among them, as
// system.posix_acl_access), which a replaced file's new file must carry too.
// Linux lists, reads and sets them with the f*xattr calls; POSIX has no
// extended attributes, and the portable form sees none: a replaced file
// keeps its owner, group, mode and flags there, and nothing else, and a file
// on a file system that says it holds ACLs is written in place instead.
#pragma once

namespace kelvoma::command {

/// Gives `fresh` exactly the extended attributes of `old`; false when one
/// cannot be set or one that `fresh` got from its directory cannot be
/// removed.
bool keepExtendedAttributes(int old, int fresh);

/// False where the file looked at as `file` may carry extended attributes or
/// an ACL that cannot be seen (its file system says it holds ACLs), so that a
/// new file could neither keep them nor be kept from its directory's default
/// ACL.
bool extendedAttributesSeen(int file);

/// True when a new file of this process can be given the extended
/// attributes of the file looked at as `file` (a descriptor that only names
/// it will do), whose owner the process is: it may set each kind and read
/// each one.
bool extendedAttributesKept(int file);

}  // namespace kelvoma::command
