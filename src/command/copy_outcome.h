// How a system error of each kind of operation on a copy's files reads as
// one of the outcomes of a copy (common/copy_fault.h).
#pragma once

#include "common/copy_fault.h"

namespace kelvoma::command {

using kelvoma::CopyOutcome;

/// The outcome of a failed open of a source.
CopyOutcome sourceOpenOutcome(int error);
/// The outcome of a failed operation on the destination or its directory.
CopyOutcome destinationOutcome(int error);

}  // namespace kelvoma::command
