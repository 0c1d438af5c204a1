// Where one key ends among the bytes read from a terminal. Both programs
// read keys one byte at a time and must take no byte of the next key (an
// Enter typed after the answer stays for whoever reads the terminal next),
// so the framing is decided here, once, on the bytes alone; when to read
// another byte and how long to wait for it stays with the readers.
#pragma once

#include <cstddef>
#include <string_view>

namespace kelvoma {

/// The most bytes one key takes; a longer control sequence ends there.
inline constexpr std::size_t kMaxKeyBytes = 32;

/// How many bytes of `typed` the first key takes, or 0 when `typed` is
/// empty or the key may go on with the next byte. A key is:
///  - one byte, or one UTF-8 character (a lead byte and its continuation
///    bytes; a byte that cannot continue it ends it before that byte);
///  - a control sequence: ESC [, parameter and intermediate bytes (0x20 to
///    0x3F), and a final byte (0x40 to 0x7E); any other byte breaks it and
///    starts the next key;
///  - ESC O and one printable byte (0x20 to 0x7E); any other byte ends it
///    before that byte;
///  - Alt with a key: ESC and one byte or UTF-8 character, ESC and a
///    control or ESC O sequence (ESC ESC [ A is Alt+Up), or ESC ESC
///    (Alt+Escape) when neither follows;
///  - ESC alone, when nothing follows: a reader that finds no more bytes
///    in time takes what it has (a key that may go on is whole when nothing
///    more comes).
std::size_t keyLength(std::string_view typed);

}  // namespace kelvoma
