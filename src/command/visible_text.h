// Text from outside (names from the list, words of a command line, the current
// directory) made safe to repeat on a terminal: no byte of it can start a
// control sequence.
#pragma once

#include <string>
#include <string_view>

namespace kelvoma::command {

/// `text` with every control byte shown as a visible escape: a C0 byte as a
/// caret and a letter ("^[" for ESC, "^@" for NUL), DEL as "^?", a C1 byte
/// (0x80 to 0x9F) and the UTF-8 form of a C1 character (0xC2 0x80 to 0xC2 0x9F)
/// as hex escapes ("\x9B", "\xC2\x9B"). Every other byte stays as it is.
std::string visibleText(std::string_view text);

}  // namespace kelvoma::command
