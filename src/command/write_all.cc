/*
 * Writes from the front of the view and cuts off what each write took, until it is empty. On
 * failure, bytes already taken stay written.
 */
#include "command/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace kelvoma::command {

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        // A descriptor shared in non-blocking mode: wait until it takes more.
        struct pollfd ready = {fd, POLLOUT, 0};
        // An interrupted wait just leads back to the write.
        if (poll(&ready, 1, -1) < 0 && errno != EINTR) return false;
        continue;
      }
      return false;
    }
    // Without this a write that takes nothing would be repeated for ever; write sets no errno for
    // it.
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace kelvoma::command
