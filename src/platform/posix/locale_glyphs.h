// The character set of the locale (LC_ALL, LC_CTYPE, LANG), in which the
// terminal draws and the printer prints the code page 437 glyphs.
#pragma once

#include "platform/cp437.h"

namespace kelvoma::platform {

/// Takes the character set from the environment's locale (once for the
/// program) and says whether it is UTF-8.
bool localeIsUtf8();

/// How each byte is written in the locale's character set.
GlyphTable localeGlyphs();

}  // namespace kelvoma::platform
