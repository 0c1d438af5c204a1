// The portable forms' own walk of a name, one component at a time with
// O_NOFOLLOW: each link met (and the last one, when asked) is followed only
// where the kernel follows it for a lookup of this process (its rules for
// links, such as fs.protected_symlinks, answer a stat through it), only as
// it was when they were asked, and never to one of the process's own
// descriptors (open_descriptors.h), at most 40 of them, as the kernel.
#pragma once

#include <string>

#include "command/descriptor.h"

namespace kelvoma::command {

/// The directory that the last component of `name` (from `directory`, or
/// from the root for an absolute name) is in, as `where`, and that component
/// as `entry` ("." for a name that ends at a directory): 0, or the errno of
/// the failure (EACCES for a descriptor link). The last component need not
/// exist.
int walkLinks(int directory, const std::string& name, bool followLast, Descriptor& where,
              std::string& entry);

}  // namespace kelvoma::command
