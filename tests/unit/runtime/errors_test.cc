// The error report's line: the message text of the number (or "Unprintable
// error") and the location in upper-case hexadecimal.
#include "runtime/errors.h"

#include <gtest/gtest.h>

namespace kelvoma {
namespace {

TEST(ErrorsTest, ReportLineNamesTheErrorAndItsLocationInUpperCaseHex) {
  const struct {
    ErrorNumber number;
    std::uint16_t code, point;
    const char* line;
  } cases[] = {
      {53, 0x1000, 0x0020,
       "File not found in line No line number in module KELVOMA  at address 1000:0020"},
      {62, 0x1000, 0x00F0,
       "Input past end of file in line No line number in module KELVOMA  at address 1000:00F0"},
      {1, 0x0000, 0x0000,
       "Unprintable error in line No line number in module KELVOMA  at address 0000:0000"},
      {200, 0xABCD, 0xef01,
       "Unprintable error in line No line number in module KELVOMA  at address ABCD:EF01"},
      {255, 0xFFFF, 0x000A,
       "Unprintable error in line No line number in module KELVOMA  at address FFFF:000A"},
  };
  for (const auto& c : cases) EXPECT_EQ(errorReportLine(c.number, c.code, c.point), c.line);
}

}  // namespace
}  // namespace kelvoma
