/*
 * Checks parentDirectory against a table of paths and expected parents.
 */
#include "common/path_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvoma {
namespace {

TEST(PathTextTest, ParentDirectoryIsWhatStandsBeforeTheLastSlash) {
  // A trailing slash counts as the last one, so "a/b/" gives "a/b"; a path without a slash, even
  // an empty one, gives ".".
  const struct {
    std::string path;
    std::string parent;
  } kCases[] = {
      {"/usr/bin/kelvoma", "/usr/bin"}, {"/kelvoma", "/"}, {"kelvoma", "."},
      {"build/kelvoma", "build"},       {"a/b/", "a/b"},   {"", "."},
  };
  for (const auto& c : kCases) EXPECT_EQ(parentDirectory(c.path), c.parent) << c.path;
}

}  // namespace
}  // namespace kelvoma
