// Paths as text, written with '/' between their parts: what can be told of
// one without asking the file system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvoma {

/// The directory that holds `path`: what stands before its last '/', "/" for
/// a name in the root, "." for a name without a '/'. ("a/b/" is taken as the
/// name "" in "a/b".)
std::string parentDirectory(std::string_view path);

/// The names between the '/'s of `path`, in order; empty ones (of "//", a
/// leading or a trailing '/') left out.
std::vector<std::string> pathComponents(std::string_view path);

}  // namespace kelvoma
