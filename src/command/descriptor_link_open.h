// A file reached by its name as the kernel reaches it, links followed by the
// kernel's rules, but never through a descriptor link (/proc/self/fd/N, or a
// link to /dev/stdout): reopening such a file would write it at the start
// instead of where its descriptor stands. Linux resolves the name with
// openat2's RESOLVE_NO_MAGICLINKS; the portable form walks it one component
// at a time with O_NOFOLLOW, and a link met on the way is followed only where
// the kernel follows it for a lookup of this process, and never when it names
// one of the process's descriptors.
#pragma once

#include <sys/stat.h>

#include <string>

#include "command/descriptor.h"

namespace kelvoma::command {

/// openat by the kernel's rules, refusing (EACCES) a name that goes through a
/// descriptor link: -1 with errno set when it fails.
int openWithoutDescriptorLinks(int directory, const std::string& name, int flags, mode_t mode);

/// What looking at an existing file by its name found, without opening it for
/// reading or writing: a FIFO's writer sees no reader, a device is not
/// touched.
struct LookedAt {
  /// The file, opened only to look at it; not valid where the system cannot
  /// open a file that way (the portable form opens regular files only, and
  /// only those the process may read or write).
  Descriptor file;
  struct stat status = {};
  int error = 0;            ///< the errno of a lookup that failed
  bool statFailed = false;  ///< the file was found, its status could not be read
};

/// The file `name` in `directory`, its links followed by the kernel's rules
/// (a descriptor link refused with EACCES).
LookedAt lookWithoutDescriptorLinks(int directory, const std::string& name);

/// The directory and entry of the regular file `status`, looked at as
/// `file` through the link `name` in `directory`: where the chain of links
/// ends, checked to be that very file; false when it cannot be found.
bool locateOpenFile(const LookedAt& file, int directory, const std::string& name,
                    Descriptor& located, std::string& entry);

}  // namespace kelvoma::command
