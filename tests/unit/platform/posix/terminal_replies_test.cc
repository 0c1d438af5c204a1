// The terminal's replies as bytes: cursor reports believed only whole and in
// range, keys split so that no byte of the next key is taken.
#include "platform/posix/terminal_replies.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kelvoma::platform {
namespace {

TEST(CursorReportTest, OnlyAWholeReportAtTheEndCounts) {
  struct Case {
    std::string received;
    std::optional<CursorPosition> position;
  };
  const std::vector<Case> cases = {
      {"\x1b[24;1R", CursorPosition{24, 1}},
      {"typed\x1b[5;80R", CursorPosition{5, 80}},  // keys typed before the answer
      {"\x1b[1;1R\x1b[3;4R", CursorPosition{3, 4}},
      {"\x1b[65535;65535R", CursorPosition{65535, 65535}},
      {"\x1b[5;80", std::nullopt},  // not yet whole
      {"\x1b[5;80Rx", std::nullopt},
      {"\x1b[0;5R", std::nullopt},
      {"\x1b[5;0R", std::nullopt},
      {"\x1b[65536;1R", std::nullopt},
      {"\x1b[99999999999999999999;1R", std::nullopt},  // no overflow taken for a row
      {"\x1b[ 5;7R", std::nullopt},
      {"\x1b[+5;7R", std::nullopt},
      {"\x1b[5;-7R", std::nullopt},
      {"\x1b[;7R", std::nullopt},
      {"\x1b[5;7;1R", std::nullopt},
      {"\x1b[5R", std::nullopt},
      {"5;7R", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<CursorPosition> got = cursorReportAtEnd(c.received);
    ASSERT_EQ(got.has_value(), c.position.has_value()) << c.received.substr(1);
    if (got) {
      EXPECT_EQ(got->row, c.position->row) << c.received.substr(1);
      EXPECT_EQ(got->column, c.position->column) << c.received.substr(1);
    }
  }
}

}  // namespace
}  // namespace kelvoma::platform
