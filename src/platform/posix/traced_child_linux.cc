#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <unistd.h>

#include "platform/posix/traced_child.h"

namespace kelvoma::platform {

int becomeTracedChildOf(pid_t parent) {
  // Should kelvoma die first, the traced child dies with it rather than run
  // on untraced; a parent gone before this was asked is seen at once.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) return -1;
  return ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == -1 ? -1 : 0;
}

}  // namespace kelvoma::platform
