// kelvoma --check: reads the list file with the reader of a run and tells, in
// plain text, what a run makes of it: the count as read, the entry lines and
// the destination, then every problem that makes runs do nothing, fail or
// surprise, and with a time of day the pick and the command of a run at that
// time. It writes no file, starts no interpreter and leaves the terminal
// alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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
};

/// Checks kelvoma.cfg and writes what it found to `services.output`. Returns
/// 0 when it found no problem, kCheckProblemsStatus when it found some, and
/// the error number a run gives when the list cannot be read.
int checkList(ListCheckServices& services, std::optional<platform::TimeOfDay> at);

/// `bytes` of the list for a message, between double quotes: bytes below 32
/// and 127 by their ASCII names (<CR>, <LF>, <TAB>, <ESC>, ...), bytes of 128
/// and above as code page 437 characters in UTF-8 when `utf8` is set, and as
/// <HH> (hex) otherwise.
std::string shownBytes(std::string_view bytes, bool utf8);

}  // namespace kelvoma
