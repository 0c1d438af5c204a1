// Descriptors that only name a file or directory, to look at it and to find
// names relative to it, never to read or write it. Linux opens them with
// O_PATH; the portable form opens a directory to be searched (O_SEARCH where
// the system has it, else for reading) and a regular file for reading, or
// for writing where it may not be read, which writes nothing.
#pragma once

namespace kelvoma::command {

/// The directory `name` in `directory` (AT_FDCWD: the current one), opened
/// to look names up in it, the last component followed by the kernel's rules
/// when it is a link; -1 with errno set.
int openDirectoryToSearch(int directory, const char* name);

/// The regular file `name` in `directory`, never through a link, opened only
/// to look at it and at its file system; -1 with errno set.
int openFileToLookAt(int directory, const char* name);

/// True when the status flags of an open descriptor (F_GETFL) let it be
/// written.
bool writableDescriptorFlags(int flags);

}  // namespace kelvoma::command
