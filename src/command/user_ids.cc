/*
 * Treats two equal ids as one user only if that id cannot stand for several. The maps and the
 * overflow ids are read on first use and kept for the life of the process.
 */
#include "command/user_ids.h"

#include <unistd.h>

#include <cstdint>

#include "command/user_id_maps.h"

namespace kelvoma::command {

bool everyUserMapped() {
  static const bool mapped = mapsEveryUserId();
  return mapped;
}

bool mayBeUnmappedUser(uid_t user) {
  static const std::uint32_t overflow = overflowUserId();
  return user == overflow && !everyUserMapped();
}

bool mayBeUnmappedGroup(gid_t group) {
  static const std::uint32_t overflow = overflowGroupId();
  static const bool everyIdMapped = mapsEveryGroupId();
  return group == overflow && !everyIdMapped;
}

bool isOwnUser(uid_t owner) { return owner == geteuid() && !mayBeUnmappedUser(owner); }

// With an incomplete map and overflow id 65534, comparing 65534 with itself gives false.
bool sameUser(uid_t a, uid_t b) { return a == b && !mayBeUnmappedUser(a); }

}  // namespace kelvoma::command
