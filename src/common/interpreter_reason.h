// How kelvoma learns why its copy failed when the screen that shows it is
// not seen: it hands the interpreter a pipe, named in the environment, and
// kelvoma-command writes the message of its failed command there as one
// line. Another interpreter ignores the variable, and the run then says how
// it ended instead.
#pragma once

namespace kelvoma {

/// The variable that holds the descriptor's number, in decimal.
inline constexpr const char* kReasonDescriptorVariable = "KELVOMA_REASON_FD";
/// The most of the reason that is kept; the rest is read and dropped.
inline constexpr unsigned kMaxReasonBytes = 512;

}  // namespace kelvoma
