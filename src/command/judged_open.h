// The destination that the plan judged, opened again at the copy: never
// through a link that was not there when it was judged, and only when what
// the open finds is the very file that was judged, so that a name changed
// between the plan and the copy is never written through.
#pragma once

#include <sys/stat.h>

#include "command/descriptor.h"
#include "command/destination_plan.h"

namespace kelvoma::command {

/// What an open of the judged file found.
struct JudgedOpen {
  Descriptor file;  ///< valid only when it is the file that was judged
  int error = 0;    ///< the open's errno when it failed
  bool statFailed = false;
  struct stat status = {};
};

/// The file `planned` names, opened with `flags` (and O_NOFOLLOW but where
/// the name of a FIFO or device was a link when it was judged). A file other
/// than the judged one is closed again: `file` is then not valid and `error`
/// is 0.
JudgedOpen openJudged(const PlannedDestination& planned, int flags);

/// The outcome of a failed openJudged: the open's error, a write fault where
/// what was opened could not be looked at, or access denied for another file
/// in the judged one's place.
CopyOutcome refusalOf(const JudgedOpen& opened);

/// True when the link to no file that was judged is still in its place.
bool linkIsThere(const PlannedDestination& planned);

}  // namespace kelvoma::command
