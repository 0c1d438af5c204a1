#include "platform/posix/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/posix/end_guard.h"
#include "platform/posix/foreground.h"
#include "platform/posix/locale_glyphs.h"
#include "platform/posix/terminal_description.h"

namespace kelvoma::platform {

namespace {

/// NO_COLOR set and not empty asks for no colour, whatever the terminal has.
bool noColourAsked() {
  const char* asked = std::getenv("NO_COLOR");
  return asked != nullptr && asked[0] != '\0';
}

}  // namespace

PosixTerminal::PosixTerminal() {
  ttyFd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  const bool stdoutIsTerminal = ::isatty(1) == 1;
  const int display = stdoutIsTerminal ? 1 : ttyFd_;
  if (display >= 0 && !holdsForeground(display)) {
    // Another group's terminal: no clear, no drawing, no question, no key.
    stdoutForeign_ = stdoutIsTerminal;
    endGuardSetTerminal(-1, -1);
    return;
  }
  facts_.stdoutIsConsole = stdoutIsTerminal;
  facts_.stdinIsConsole = ::isatty(0) == 1;
  displayFd_ = display;
  keysFd_ = ttyFd_ >= 0 ? ttyFd_ : (facts_.stdinIsConsole ? 0 : -1);
  facts_.hasDisplay = displayFd_ >= 0;
  if (facts_.hasDisplay) {
    winsize size{};
    if (::ioctl(displayFd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
      facts_.columns = size.ws_col;
      facts_.rows = size.ws_row;
    }
    const char* term = std::getenv("TERM");
    const std::string name = term ? term : "";
    const TerminalDescription description = lookUpTerminal(name);
    facts_.addressesCursor = addressesCursor(name, description);
    colours_ = noColourAsked() ? TerminalColours::none : coloursOf(description);
  }
  endGuardSetTerminal(displayFd_, settingsFd());
}

PosixTerminal::~PosixTerminal() {
  // The guard must forget the descriptors before the close, or it could act on a number since
  // reused.
  endGuardSetTerminal(-1, -1);
  if (ttyFd_ >= 0) ::close(ttyFd_);
}

PosixStandardOutput::PosixStandardOutput(int fd, bool asGlyphs)
    : fd_(fd), asGlyphs_(asGlyphs), glyphs_(asGlyphs ? localeGlyphs() : GlyphTable::utf8()) {}

// A failed write is not reported: the output goes on without it.
void PosixStandardOutput::write(std::string_view bytes) {
  if (!asGlyphs_) {
    writeAll(fd_, bytes);
    return;
  }
  std::string text;
  appendTerminalText(text, bytes, glyphs_);
  writeAll(fd_, text);
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor in non-blocking mode (shared with a program that set
      // it so): wait until it takes more.
      pollfd room{fd, POLLOUT, 0};
      if (::poll(&room, 1, -1) < 0 && errno != EINTR) return false;
      continue;
    }
    if (put == 0) errno = EIO;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

int queuedBytes(int fd) {
  int count = 0;
  return ::ioctl(fd, FIONREAD, &count) == 0 ? count : 0;
}

}  // namespace kelvoma::platform
