// The display on the terminal's own descriptors: the ECMA-48 drawing of
// ansi_display written to the descriptor kelvoma draws on, the cursor report
// read from the one keys come from, and the end guard told while the display
// holds kelvoma's colours and scroll region. Nothing is written, and the
// cursor is not asked for, while another process group holds the terminal's
// foreground.
#pragma once

#include <memory>

#include "platform/display.h"
#include "platform/posix/terminal.h"

namespace kelvoma::platform {

/// The display of `terminal`: an AnsiDisplay on its display descriptor, in
/// the colours the terminal has; a PlainDisplay when the terminal cannot
/// place its cursor; one that only clears the terminal at the start when
/// standard output goes elsewhere (so nothing lands on what a pipe's reader
/// writes there); one that draws nothing when there is no terminal. Glyphs
/// are those of the locale's character set.
std::unique_ptr<Display> makeDisplay(const PosixTerminal& terminal);

}  // namespace kelvoma::platform
