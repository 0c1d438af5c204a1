// The glyphs of the locale the environment names: UTF-8 in a UTF-8 locale,
// the ASCII stand-ins in the C locale, the locale's own bytes in an 8-bit
// locale, whatever the program's locale was.
#include "platform/posix/locale_glyphs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "scratch_directory.h"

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

// An 8-bit locale, made for the test (the test machines have only C and
// C.UTF-8): the characters Latin-1 has come as its single bytes, the others
// as their stand-ins.
TEST(LocaleGlyphsTest, AnEightBitLocaleGivesItsOwnBytes) {
  ScratchDirectory scratch("kelvoma-locale");
  const std::string here = std::filesystem::current_path();
  // Named by its path: a bare name would go into the system's locale archive.
  const std::string make =
      "localedef -i en_US -f ISO-8859-1 '" + here + "/en_US.ISO-8859-1' >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0)
      << "localedef cannot make en_US.ISO-8859-1 (the locales package)";
  const char* before = std::getenv("LC_ALL");
  const std::string saved = before ? before : "";
  ::setenv("LOCPATH", here.c_str(), 1);
  ::setenv("LC_ALL", "en_US.ISO-8859-1", 1);
  EXPECT_FALSE(localeIsUtf8());
  const GlyphTable glyphs = localeGlyphs();
  EXPECT_EQ(glyphs[130], "\xe9");  // e acute
  EXPECT_EQ(glyphs[225], "\xdf");  // sharp s
  EXPECT_EQ(glyphs[205], "=");     // a double rule: no Latin-1 character
  EXPECT_EQ(glyphs['A'], "A");
  ::unsetenv("LOCPATH");
  if (before)
    ::setenv("LC_ALL", saved.c_str(), 1);
  else
    ::unsetenv("LC_ALL");
  std::setlocale(LC_CTYPE, "C");
}

}  // namespace
}  // namespace kelvoma::platform
