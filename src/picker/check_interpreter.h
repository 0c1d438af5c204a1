// The interpreter a run starts, as kelvoma --check tells it: whether the
// system starts it, and why not in words, and a note where COMSPEC names an
// interpreter other than the one whose reading of the copy the check follows.
#pragma once

#include <string>

#include "picker/check_findings.h"
#include "platform/processes.h"
#include "runtime/errors.h"

namespace kelvoma {

/// Looks at the interpreter of `processes` (COMSPEC, or the bundled one);
/// `previewed` names the interpreter whose reading the check follows.
/// Returns the error a start of it ends with, 0 when it starts or when the
/// backend cannot tell.
ErrorNumber tellInterpreter(Findings& findings, platform::Processes& processes,
                            const std::string& previewed, bool utf8);

/// Why a start fails, in words after "cannot be started: ".
std::string whyNotStarted(const platform::StartJudgement& judgement, bool utf8);

}  // namespace kelvoma
