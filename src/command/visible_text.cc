/*
 * Picks UTF-8 or single bytes by the codeset of the environment's locale and leaves the notation
 * to visibleBytes. visibleText asks once, so a later change of the environment has no effect on
 * it.
 */
#include "command/visible_text.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>

#include "common/visible_bytes.h"

namespace kelvoma::command {

bool environmentTakesUtf8() {
  const locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return false;  // a locale the system lacks
  const char* codeset = ::nl_langinfo_l(CODESET, locale);
  // Compared before freelocale, as the string may belong to the locale.
  const bool utf8 =
      codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  ::freelocale(locale);
  return utf8;
}

std::string visibleText(std::string_view text) {
  static const bool utf8 = environmentTakesUtf8();
  return visibleBytes(text, utf8);
}

}  // namespace kelvoma::command
