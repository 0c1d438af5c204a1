/*
 * Settles at construction which descriptors serve for drawing and for keys and what the terminal
 * can do, and keeps both registered with the end guard until destruction.
 */
#include "platform/posix/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/posix/end_guard.h"
#include "platform/posix/terminal_description.h"

namespace kelvoma::platform {

PosixTerminal::PosixTerminal() {
  ttyFd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  facts_.stdoutIsConsole = ::isatty(1) == 1;
  facts_.stdinIsConsole = ::isatty(0) == 1;
  displayFd_ = facts_.stdoutIsConsole ? 1 : ttyFd_;
  // With standard input redirected, keys still come from /dev/tty; descriptor 0 serves only when
  // that did not open.
  keysFd_ = ttyFd_ >= 0 ? ttyFd_ : (facts_.stdinIsConsole ? 0 : -1);
  facts_.hasDisplay = displayFd_ >= 0;
  if (facts_.hasDisplay) {
    winsize size{};
    // A terminal may report 0 by 0 when its size is not set; facts_ then keeps its defaults.
    if (::ioctl(displayFd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
      facts_.columns = size.ws_col;
      facts_.rows = size.ws_row;
    }
    const char* term = std::getenv("TERM");
    const std::string name = term ? term : "";
    facts_.addressesCursor = addressesCursor(name, lookUpTerminal(name, displayFd_));
  }
  endGuardSetTerminal(displayFd_, keysFd_);
}

PosixTerminal::~PosixTerminal() {
  // The guard must forget the descriptors before the close, or it could act on a number since
  // reused.
  endGuardSetTerminal(-1, -1);
  if (ttyFd_ >= 0) ::close(ttyFd_);
}

void PosixStandardOutput::write(std::string_view bytes) { writeAll(1, bytes); }

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

int queuedBytes(int fd) {
  int count = 0;
  return ::ioctl(fd, FIONREAD, &count) == 0 ? count : 0;
}

}  // namespace kelvoma::platform
