// What a replaced file carried and its new file must carry too: the owner,
// the group, the extended attributes (the ACL among them) and the mode.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "command/copy_outcome.h"

namespace kelvoma::command {

/// Gives `fresh` the old file's owner, group, extended attributes, ACL and
/// mode. Whatever cannot be kept refuses the copy (accessDenied), so that the
/// new file never gives an access the old one did not give.
CopyOutcome keepWhatItCarried(int oldFile, const struct stat& old, int fresh);

/// Whether a new file of this process can be given what the file `old`
/// (open as `file`, an O_PATH descriptor will do) carries: its owner and
/// group, and extended attributes of the kinds the process may set and read.
/// Nothing is changed.
enum class KeptAttributes : std::uint8_t { all, notOwner, notAttributes };
KeptAttributes replaceKeeps(int file, const struct stat& old);

}  // namespace kelvoma::command
