// Windows path names as a command writes them, read from their bytes alone,
// without asking the file system: the separators, the parent directory, the
// last component, wildcards and the names of devices. Includes no system
// header: compiled and tested on every system.
#pragma once

#include <string>
#include <string_view>

namespace kelvoma::platform {

/// '\\' or '/', either of which separates the components of a path.
bool isPathSeparator(char byte);

/// The directory a name lies in, as written: "." for a bare name, "C:" for
/// "C:NAME", "\\" for "\\NAME", "C:\\" for "C:\\NAME", "SUB" for "SUB\\NAME".
std::string parentOf(std::string_view name);

/// What follows the last separator or drive colon ("" when none follows).
std::string_view lastComponent(std::string_view name);

/// `name` in `directory`: a separator between them unless the directory
/// ends in one or in a drive colon.
std::string inDirectory(std::string_view directory, std::string_view name);

/// Whether the name holds '*' or '?'.
bool hasWildcards(std::string_view name);

/// Whether the name holds a byte that no Windows file name may: '<', '>',
/// '|' or a control character (the wildcards '*' and '?' aside).
bool hasByteNoFileNameTakes(std::string_view name);

/// Whether the last component names a device rather than a file: CON, PRN,
/// AUX, NUL, COM1 to COM9, LPT1 to LPT9, CONIN$ and CONOUT$, in any case,
/// with or without an extension, blanks or a colon after it, in any
/// directory ("SCREENS\\nul.scr" is the device NUL).
bool isDeviceName(std::string_view name);

}  // namespace kelvoma::platform
