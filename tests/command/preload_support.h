// What the libraries the tests preload into the programs share: the next
// definition of a call they wrap, and the mode argument of an open.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

#include <cstdarg>

namespace kelvoma::preload {

/// The definition of `name` after the preloaded library's own: the C library's.
template <typename Function>
Function nextOf(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

/// The mode an open's variable arguments carry: there only for a call that
/// may create a file (O_CREAT, O_TMPFILE), else 0.
inline mode_t modeOf(int flags, va_list arguments) {
  const bool hasMode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  // The caller started `arguments` (va_start); the analyzer does not follow a
  // va_list handed on to a function and takes it for one never started.
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  return hasMode ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace kelvoma::preload
