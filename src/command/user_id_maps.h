// The id maps of the process's user namespace: whether they map every id,
// and the overflow ids that owners they leave unmapped show as. Linux reads
// them in /proc; the portable form has no user namespaces, so every id is
// mapped and no id stands for another.
#pragma once

#include <cstdint>

namespace kelvoma::command {

/// True when the user namespace maps every user id (or every group id).
bool mapsEveryUserId();
bool mapsEveryGroupId();

/// The ids an unmapped owner or group shows as.
std::uint32_t overflowUserId();
std::uint32_t overflowGroupId();

}  // namespace kelvoma::command
