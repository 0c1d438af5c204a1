#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/pipe_ends.h"

namespace kelvoma::platform {
namespace {

bool setFlags(int fd, int flags) {
  if ((flags & O_CLOEXEC) != 0 && ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return false;
  if ((flags & O_NONBLOCK) != 0) {
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status | O_NONBLOCK) != 0) return false;
  }
  return true;
}

}  // namespace

// The flags are set right after the pipe is made. kelvoma starts programs
// from its one thread only, so no start falls between the two.
int openPipe(int ends[2], int flags) {
  if (::pipe(ends) != 0) return -1;
  if (setFlags(ends[0], flags) && setFlags(ends[1], flags)) return 0;
  const int saved = errno;
  ::close(ends[0]);
  ::close(ends[1]);
  errno = saved;
  return -1;
}

}  // namespace kelvoma::platform
