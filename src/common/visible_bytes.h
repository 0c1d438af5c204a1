// Outside bytes (names from a list, arguments, words of a command line) made
// safe to show on a terminal or in a message, in one notation for both
// programs: no byte of the result can start a control sequence, and text a
// terminal shows as characters stays as it is, so a name stays recognisable.
// Pure text work with the standard library only: every layer and
// kelvoma-command may include it.
#pragma once

#include <string>
#include <string_view>

namespace kelvoma {

/// `bytes` with every byte a terminal could take as a control shown by a
/// name between angle brackets:
/// - a C0 byte (0 to 31) and DEL by its ASCII name: <NUL>, <TAB>, <LF>,
///   <CR>, <ESC>, <DEL>, ...;
/// - every other byte of 128 and above as <HH> (two upper-case hex digits).
///   When `utf8` is set (the text goes to a UTF-8 terminal), a well-formed
///   UTF-8 character stays as it is, except a C1 control (U+0080 to U+009F),
///   whose bytes are shown as <C2><9B>; an ill-formed sequence is shown
///   byte by byte.
/// Printable ASCII stays as it is (so a name that holds "<ESC>" itself looks
/// like one that holds the byte).
std::string visibleBytes(std::string_view bytes, bool utf8);

/// Whether `bytes` holds a character of UTF-8 beyond ASCII and every byte of
/// 128 and above is part of a well-formed UTF-8 character other than a
/// combining mark: text written in UTF-8 rather than in a one-byte code page.
bool isUtf8Text(std::string_view bytes);

/// The same, appended to `out`.
void appendVisibleBytes(std::string& out, std::string_view bytes, bool utf8);

}  // namespace kelvoma
