#include "platform/posix/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kelvoma::platform {

void openClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is the one just found closed. Without
    // O_CLOEXEC: the interpreter inherits it as its own standard descriptor.
    int opened;
    do opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    while (opened < 0 && errno == EINTR);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace kelvoma::platform
