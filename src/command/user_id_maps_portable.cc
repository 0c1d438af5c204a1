#include "command/user_id_maps.h"

namespace kelvoma::command {

bool mapsEveryUserId() { return true; }
bool mapsEveryGroupId() { return true; }
// Never seen as an owner's id while every id is mapped.
std::uint32_t overflowUserId() { return 65534; }
std::uint32_t overflowGroupId() { return 65534; }

}  // namespace kelvoma::command
