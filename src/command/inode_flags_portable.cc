/*
 * The preprocessor picks one of two sets of the same functions: st_flags with fchflags, or stubs
 * that report zero. inodeFlagsOfLookedAt is common to both and calls whichever inodeFlags was
 * built.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "command/inode_flags.h"

namespace kelvoma::command {

#if defined(UF_SETTABLE) && defined(SF_SETTABLE)

// Immutable and append-only are left out here and in the privileged set, so that only
// lockingInodeFlags reports them.
unsigned ownerInodeFlags() { return UF_SETTABLE & ~(UF_IMMUTABLE | UF_APPEND); }
unsigned privilegedInodeFlags() { return SF_SETTABLE & ~(SF_IMMUTABLE | SF_APPEND); }
unsigned fileSystemInodeFlags() { return 0; }
unsigned lockingInodeFlags() { return UF_IMMUTABLE | UF_APPEND | SF_IMMUTABLE | SF_APPEND; }

bool inodeFlags(int fd, unsigned& flags) {
  struct stat status;
  flags = 0;
  if (fstat(fd, &status) != 0) return false;
  flags = static_cast<unsigned>(status.st_flags);
  return true;
}

int setInodeFlags(int fd, unsigned flags) { return fchflags(fd, flags); }

#else

// A system without file flags: no file has any.
unsigned ownerInodeFlags() { return 0; }
unsigned privilegedInodeFlags() { return 0; }
unsigned fileSystemInodeFlags() { return 0; }
unsigned lockingInodeFlags() { return 0; }

bool inodeFlags(int fd, unsigned& flags) {
  struct stat status;
  flags = 0;
  // The status is read only so that a bad descriptor still fails.
  return fstat(fd, &status) == 0;
}

int setInodeFlags(int, unsigned flags) {
  // Setting none succeeds, as that is already the file's state.
  if (flags == 0) return 0;
  errno = EOPNOTSUPP;
  return -1;
}

#endif

// st_flags is part of the status: any descriptor of the file tells it.
bool inodeFlagsOfLookedAt(int file, unsigned& flags) { return inodeFlags(file, flags); }

}  // namespace kelvoma::command
