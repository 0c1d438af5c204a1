// Text from outside (names from the list, words of a command line, the current
// directory) made safe to repeat on a terminal: no byte of it can start a
// control sequence. The notation is the one kelvoma uses too
// (common/visible_bytes.h).
#pragma once

#include <string>
#include <string_view>

namespace kelvoma::command {

/// Whether the environment's locale (LC_ALL, LC_CTYPE, LANG) writes UTF-8.
/// The program's own locale is left as it is, so no rule of the interpreter
/// changes with it.
bool environmentTakesUtf8();

/// `text` as visibleBytes shows it, in UTF-8 when the environment's locale
/// (looked at once for the program) is UTF-8: <ESC> for ESC, <DEL> for DEL,
/// <9B> for a C1 byte, <C2><9B> for a C1 character, and so on.
std::string visibleText(std::string_view text);

}  // namespace kelvoma::command
