// The kernel's own file systems (/proc, /sys and their kin), whose "files"
// are made up as they are read: endless, waiting for ever, or acting when
// read, and so never a source. Linux knows them by their magic numbers; the
// portable form by the name of the file system's type where the system
// reports one (the BSDs, macOS), and where it reports none, by a file system
// that has no blocks at all to keep its files in.
#pragma once

namespace kelvoma::command {

/// True for a file or directory open as `fd` on one of the kernel's own file
/// systems.
bool onKernelFileSystem(int fd);

}  // namespace kelvoma::command
