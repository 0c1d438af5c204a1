// Which notation kelvoma-command's messages take: the bytes of a UTF-8
// character stay only in a UTF-8 locale. (The notation itself is tested with
// common/visible_bytes.)
#include "command/visible_text.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace kelvoma::command {
namespace {

/// Sets LC_ALL for the test's length and puts the old value back.
class LocaleSetting {
 public:
  explicit LocaleSetting(const char* value) {
    if (const char* old = ::getenv("LC_ALL")) old_ = old;
    ::setenv("LC_ALL", value, 1);
  }
  ~LocaleSetting() {
    if (old_)
      ::setenv("LC_ALL", old_->c_str(), 1);
    else
      ::unsetenv("LC_ALL");
  }

 private:
  std::optional<std::string> old_;
};

TEST(VisibleTextTest, OnlyAUtf8LocaleKeepsUtf8Characters) {
  const struct {
    const char* locale;
    bool utf8;
  } kCases[] = {
      {"C.UTF-8", true}, {"C.utf8", true},       {"C", false},
      {"POSIX", false},  {"xx_NO.UTF-8", false},  // not on the system: the C locale
  };
  for (const auto& c : kCases) {
    LocaleSetting setting(c.locale);
    EXPECT_EQ(environmentTakesUtf8(), c.utf8) << c.locale;
  }
}

}  // namespace
}  // namespace kelvoma::command
