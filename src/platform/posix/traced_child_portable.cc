#include <sys/ptrace.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/posix/traced_child.h"

namespace kelvoma::platform {

// The BSDs and macOS end the traced children of a process that ends: once
// traced, the child dies with kelvoma. A parent gone before the child asked
// is seen by its parent's number, which then is no longer kelvoma's.
int becomeTracedChildOf(pid_t parent) {
  if (::ptrace(PT_TRACE_ME, 0, nullptr, 0) != 0) return -1;
  return ::getppid() == parent ? 0 : -1;
}

}  // namespace kelvoma::platform
