/*
 * Creates the pipe, then flags each end, undoing everything if a flag cannot be set.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "command/close_on_exec_pipe.h"

namespace kelvoma::command {

int makeCloseOnExecPipe(int ends[2]) {
  if (pipe(ends) != 0) return -1;
  for (int i = 0; i < 2; ++i) {
    const int flags = fcntl(ends[i], F_GETFD);
    if (flags < 0 || fcntl(ends[i], F_SETFD, flags | FD_CLOEXEC) != 0) {
      // close may overwrite errno, so the fcntl error is kept across both calls.
      const int error = errno;
      close(ends[0]);
      close(ends[1]);
      errno = error;
      return -1;
    }
  }
  return 0;
}

}  // namespace kelvoma::command
