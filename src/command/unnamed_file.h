// Files made without a name: the new file of a replace, named only once it
// is whole, and the scratch file that holds the new content of a file
// written in place. Linux makes them unnamed (O_TMPFILE) and names one with
// linkat; the portable form has no unnamed new file (the caller makes a
// named temporary one, temporary_file.h), and its scratch file is made under
// a fresh name with O_EXCL and removed at once, with the signals that would
// end the process held back between the two.
#pragma once

#include <sys/types.h>

#include <string>

#include "command/descriptor.h"

namespace kelvoma::command {

/// An unnamed regular file in the directory `directory`, open for reading
/// and writing, with the permissions `mode` less the umask; not valid, with
/// errno set, where the file system (or the system) makes none: EOPNOTSUPP,
/// EISDIR, ENOENT or EINVAL then mean that a named file must stand in.
Descriptor makeUnnamedFile(int directory, mode_t mode);

/// Gives the unnamed file `fd` the name `as` in `directory`; false with
/// errno set (EEXIST when the name is taken).
bool nameUnnamedFile(int fd, int directory, const std::string& as);

/// A file with no name for scratch data, open for reading and writing, only
/// its owner's: in the directory `name` of `directory` (AT_FDCWD: a path);
/// not valid, with errno set, when none can be made there.
Descriptor makeScratchFile(int directory, const char* name);

}  // namespace kelvoma::command
