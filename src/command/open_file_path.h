// The path under which the system knows an open file: for the names of
// messages and of kelvoma --check. Linux reads the descriptor's link in
// /proc; the portable form walks a directory's parents up to the root, as
// getcwd does, and asks the system for another file's path where it can tell
// it (F_GETPATH), else gives the path of the name it was opened by.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvoma::command {

/// The path of the file open as `fd`, with `entry` after it when given; none
/// when the system cannot tell.
std::optional<std::string> pathOfOpenFile(int fd, std::string_view entry = {});

/// The file open as `fd` was opened by the name `entry` in `directory`: where
/// the system cannot tell the path of an open file, pathOfOpenFile gives the
/// one that name leads to, while `fd` is open on that file.
void noteOpenedName(int fd, int directory, const std::string& entry);

}  // namespace kelvoma::command
