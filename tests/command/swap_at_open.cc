// Preloaded into kelvoma-command by the tests: another user's move between
// the copy's plan and its first write. Just before the process's first open
// for writing (open and openat, and openat2 through syscall(); the plan opens
// nothing for writing), the entry KELVOMA_SWAP_FROM is renamed over
// KELVOMA_SWAP_TO (both absolute), so that the name the plan judged is then
// something else: a link, another file, nothing.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>

#include "preload_support.h"

namespace {

using kelvoma::preload::modeOf;
using kelvoma::preload::nextOf;

bool writes(long long flags) {
  return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0 ||
         (flags & O_TMPFILE) == O_TMPFILE;
}

/// Makes the swap once, before the first open that writes.
void swapBefore(long long flags) {
  static bool done = false;
  if (done || !writes(flags)) return;
  done = true;
  const char* from = std::getenv("KELVOMA_SWAP_FROM");
  const char* to = std::getenv("KELVOMA_SWAP_TO");
  if (from == nullptr || to == nullptr) return;
  const int saved = errno;
  if (syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0) != 0) {
    // The test sees the swap missing: FROM is still there.
    static const char kMessage[] = "swap_at_open: rename failed\n";
    syscall(SYS_write, 2, kMessage, sizeof kMessage - 1);
  }
  errno = saved;
}

using OpenAt = int (*)(int, const char*, int, ...);
using Open = int (*)(const char*, int, ...);

}  // namespace

extern "C" {

int openat(int directory, const char* name, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  swapBefore(flags);
  return nextOf<OpenAt>("openat")(directory, name, flags, mode);
}

int openat64(int directory, const char* name, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  swapBefore(flags);
  return nextOf<OpenAt>("openat64")(directory, name, flags, mode);
}

int open(const char* name, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  swapBefore(flags);
  return nextOf<Open>("open")(name, flags, mode);
}

int open64(const char* name, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  swapBefore(flags);
  return nextOf<Open>("open64")(name, flags, mode);
}

// The C library's own syscall() takes six arguments the same way, whatever
// the call needs.
long syscall(long number, ...) {
  va_list arguments;
  va_start(arguments, number);
  long a[6];
  for (long& argument : a) argument = va_arg(arguments, long);
  va_end(arguments);
  if (number == SYS_openat2) {
    // syscall() hands every argument over as a long: openat2's third is its struct.
    const auto* how =
        reinterpret_cast<const struct open_how*>(a[2]);  // NOLINT(performance-no-int-to-ptr)
    if (how != nullptr) swapBefore(static_cast<long long>(how->flags));
  }
  using Syscall = long (*)(long, ...);
  return nextOf<Syscall>("syscall")(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

}  // extern "C"
