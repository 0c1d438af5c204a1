// The kernel's rules for an O_CREAT open of another owner's existing file
// in a sticky directory that others may write: Linux's fs.protected_regular
// and fs.protected_fifos (1: such a directory all may write; 2: its group
// too). The portable form knows no such rule (level 0); the caller holds a
// directory all may write to the rule anyway.
#pragma once

namespace kelvoma::command {

/// The level of the rule for regular files, and for FIFOs.
int protectedRegularLevel();
int protectedFifosLevel();

}  // namespace kelvoma::command
