// Which owners a file's status names for certain. In a user namespace that
// does not map every id (`unshare -U`, a container), each owner and group
// it leaves unmapped shows as the overflow id (/proc/sys/kernel/overflowuid
// and overflowgid, 65534 by default), the same for all of them, and the
// process itself may show as that id too. Such an id names nobody in
// particular: it is never the user's own, never another file's owner, and a
// new file can never be given it. The namespace's maps are read by
// user_id_maps.h (a system without user namespaces maps every id).
#pragma once

#include <sys/types.h>

namespace kelvoma::command {

/// True when `user` may stand for an owner the process's user namespace
/// does not map: it is the overflow user id and the namespace leaves some
/// ids unmapped.
bool mayBeUnmappedUser(uid_t user);
/// The same for a group.
bool mayBeUnmappedGroup(gid_t group);

/// True when the process's user namespace maps every user id, as the
/// system's first one does: no owner then shows as the overflow id.
bool everyUserMapped();

/// True when `owner` is for certain the process's effective user.
bool isOwnUser(uid_t owner);

/// True when `a` and `b` are for certain one user.
bool sameUser(uid_t a, uid_t b);

}  // namespace kelvoma::command
