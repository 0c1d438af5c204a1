// What comes back from the terminal, as bytes: the answer to a cursor
// position request. The reading (poll, read, the time limits) stays with
// the display; this only looks at the bytes, so that every way a report can
// come is decided in one place. Where a key typed ends is decided by
// common/key_framing.h, for both programs.
#pragma once

#include <optional>
#include <string_view>

#include "platform/display.h"

namespace kelvoma::platform {

/// The largest row or column a cursor report is believed with.
inline constexpr int kMaxReportedPosition = 65535;

/// The position of the cursor position report (ESC [ row ; column R, both
/// decimal, from 1 to kMaxReportedPosition) that `received` ends with, the
/// bytes read so far; none when they do not end with a whole report. What
/// comes before the report (keys typed meanwhile) does not matter.
std::optional<CursorPosition> cursorReportAtEnd(std::string_view received);

}  // namespace kelvoma::platform
