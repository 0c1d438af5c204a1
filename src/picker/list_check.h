// kelvoma --check: reads the list file with the reader of a run and tells, in
// plain text, what a run makes of it: the count as read, the entry lines and
// the destination, then every problem that makes runs do nothing, fail or
// surprise, and with a time of day the pick and the command of a run at that
// time. It writes no file, runs no interpreter and leaves the terminal
// alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "picker/check_wording.h"
#include "platform/copy_preview.h"
#include "platform/platform.h"

namespace kelvoma {

/// The exit status of a check that found problems.
inline constexpr int kCheckProblemsStatus = 4;

struct ListCheckServices {
  platform::Files& files;
  platform::StandardOutput& output;
  platform::CopyPreviewer& copies;
  /// Whether standard output takes UTF-8: bytes of 128 and above are then
  /// shown as their code page 437 characters, as the report draws them.
  bool utf8 = false;
  /// The environment and the interpreter a run would start; none: not checked.
  platform::Processes* processes = nullptr;
  /// -C DIR: the directory the check works in, as given, which it names with
  /// the list; empty when none.
  std::string directory = {};
};

/// Checks kelvoma.cfg and writes what it found to `services.output`. Returns
/// 0 when it found no problem, kCheckProblemsStatus when it found some, and
/// the error number a run gives when the list cannot be read.
int checkList(ListCheckServices& services, std::optional<platform::TimeOfDay> at);

}  // namespace kelvoma
