// Preloaded into kelvoma-command by the tests: every directory then behaves as
// one on a file system without unnamed files (O_TMPFILE fails with
// EOPNOTSUPP, as on vfat or NFS), so that a copy takes its named temporary.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

#include "preload_support.h"

namespace {

using kelvoma::preload::modeOf;

using OpenAt = int (*)(int, const char*, int, ...);

int refuseUnnamed(const char* real, int directory, const char* name, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  auto next = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, real));
  if (next == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return next(directory, name, flags, mode);
}

}  // namespace

extern "C" int openat(int directory, const char* name, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  return refuseUnnamed("openat", directory, name, flags, mode);
}

extern "C" int openat64(int directory, const char* name, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  return refuseUnnamed("openat64", directory, name, flags, mode);
}
