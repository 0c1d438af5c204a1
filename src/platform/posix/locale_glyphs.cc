/*
 * Uses the ready UTF-8 glyph table where the locale allows it, else one that encodes each
 * character through the C library.
 */
#include "platform/posix/locale_glyphs.h"

#include <langinfo.h>
#include <uchar.h>

#include <climits>
#include <clocale>
#include <cstring>
#include <cwchar>

namespace kelvoma::platform {
namespace {

/// One character in the locale's multibyte set; false where the set lacks it.
bool encodeInLocale(std::string& out, char32_t character) {
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  const std::size_t length = ::c32rtomb(bytes, character, &state);
  if (length == static_cast<std::size_t>(-1) || length == 0) return false;
  out.append(bytes, length);
  return true;
}

}  // namespace

bool localeIsUtf8() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

GlyphTable localeGlyphs() {
  // The check must come first: its setlocale call is what makes c32rtomb encode in the
  // environment's character set instead of the "C" locale's.
  if (localeIsUtf8()) return GlyphTable::utf8();
  return GlyphTable(encodeInLocale);
}

}  // namespace kelvoma::platform
