// A rename that never replaces a file: the named temporary file of a new
// destination takes its name only while no other file has taken it since.
// Linux renames with RENAME_NOREPLACE (a second name, then the first one
// removed, where the file system lacks it); the portable form gives the file
// its second name with link, which fails on a name that is taken, and, on a
// file system without hard links, renames only after a look that finds the
// name free.
#pragma once

namespace kelvoma::command {

/// Gives the file `from` of `directory` the name `to` there, unless `to`
/// exists (EEXIST); 0, or -1 with errno set.
int renameWithoutReplacing(int directory, const char* from, const char* to);

}  // namespace kelvoma::command
