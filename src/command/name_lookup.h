// How kelvoma-command finds a name written in the manner of DOS on a POSIX file
// system: a backslash separates path components as a slash does, and a
// component that does not exist as written stands for the one entry of its
// directory that equals it without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace kelvoma::command {

/// The written name with every backslash turned into a slash.
std::string toHostSeparators(std::string_view written);

/// The entry name in `directory` ("" for the current one) that `name` stands
/// for: `name` itself when such an entry exists, else the one entry equal to it
/// without regard to case; with none or several such entries, `name` itself.
std::string matchEntry(const std::string& directory, std::string_view name);

/// The host path for a written name, each component matched by matchEntry.
/// Repeated separators are merged; a trailing separator is kept.
std::string resolveName(std::string_view written);

/// `name` appended to `directory` ("" for the current one) with one slash.
std::string joinPath(const std::string& directory, std::string_view name);

}  // namespace kelvoma::command
