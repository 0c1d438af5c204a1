// Whether the system starts a program, judged without running it, for
// kelvoma --check. The kernel itself judges: a child that asked to be traced
// executes the program and is stopped by the system before the program's
// first instruction, then killed; the error of its execve is the one the
// run's posix_spawn meets. Where no child can be traced (ptrace refused), the
// common rules of execve stand in: a regular file the user may execute that
// starts with a program header or a #! line whose interpreter starts in turn.
// The file's own first bytes then say why in words.
#pragma once

#include <optional>
#include <string>

#include "platform/processes.h"

namespace kelvoma::platform {

/// The errno of execve(path) as the kernel gives it (0: it starts), found
/// in a traced child; none when no such child can be made.
std::optional<int> tracedExecError(const std::string& path);

/// The errno execve(path) gives by the common rules, without a child.
int execErrorByRules(const std::string& path);

/// What a start of `path` that failed with `errnum` (0: it starts) means,
/// in the words of StartJudgement, from the file itself.
StartJudgement judgementOf(const std::string& path, int errnum);

/// The kernel's judgement, or the rules' where it cannot be had.
StartJudgement judgeStart(const std::string& path);

}  // namespace kelvoma::platform
