// The child the check's judgement of a start makes: it asks to be traced,
// so that the system stops it before the first instruction of the program
// it executes, and it must never run on untraced, not even once kelvoma has
// died. How it asks, and what ends it with kelvoma, is the system's own.
#pragma once

#include <sys/types.h>

namespace kelvoma::platform {

/// In the child forked by `parent`: asks to be traced by it, with the child
/// bound to die should the parent end. 0 when traced; -1 when it cannot be
/// traced (the judgement's rules then stand in) or its parent is already
/// gone.
int becomeTracedChildOf(pid_t parent);

}  // namespace kelvoma::platform
