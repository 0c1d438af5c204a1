// The glyphs of the locale the environment names: UTF-8 in a UTF-8 locale,
// the ASCII stand-ins in the C locale, whatever the program's locale was.
#include "platform/posix/locale_glyphs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <string>

namespace kelvoma::platform {
namespace {

TEST(LocaleGlyphsTest, TheEnvironmentsCharacterSet) {
  const char* before = std::getenv("LC_ALL");
  const std::string saved = before ? before : "";
  const struct {
    const char* locale;
    bool utf8;
    std::string rule, e, smiley;
  } cases[] = {
      {"C.UTF-8", true, "\u2550", "\u00e9", "\u263a"},
      {"C", false, "=", "?", "?"},
      {"POSIX", false, "=", "?", "?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    ::setenv("LC_ALL", c.locale, 1);
    EXPECT_EQ(localeIsUtf8(), c.utf8);
    const GlyphTable glyphs = localeGlyphs();
    EXPECT_EQ(glyphs[205], c.rule);
    EXPECT_EQ(glyphs[130], c.e);
    EXPECT_EQ(glyphs[1], c.smiley);
    EXPECT_EQ(glyphs['A'], "A");
  }
  if (before)
    ::setenv("LC_ALL", saved.c_str(), 1);
  else
    ::unsetenv("LC_ALL");
  std::setlocale(LC_CTYPE, "C");
}

}  // namespace
}  // namespace kelvoma::platform
