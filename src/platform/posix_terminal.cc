// The controlling terminal: standard output, the display drawn with ECMA-48
// sequences, the terminal's settings (echo off while kelvoma runs) and keys.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ansi_display.h"
#include "platform/end_guard.h"
#include "platform/posix/locale_glyphs.h"
#include "platform/posix/plain_display.h"
#include "platform/posix/terminal_description.h"
#include "platform/posix_platform.h"

namespace kelvoma::platform {
namespace {

constexpr int kCursorReportWaitMs = 200;

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return;  // not reported: the output goes on without it
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

int monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

/// Reads a cursor position report (ESC [ row ; column R) within a bounded
/// time; bytes before it are keys typed meanwhile and are dropped.
std::optional<CursorPosition> readCursorReport(int fd) {
  if (fd < 0) return std::nullopt;
  std::string got;
  int deadline = monotonicMs() + kCursorReportWaitMs;
  for (;;) {
    int left = deadline - monotonicMs();
    if (left <= 0) return std::nullopt;
    pollfd wait{fd, POLLIN, 0};
    int ready = ::poll(&wait, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char byte;
    ssize_t n = ::read(fd, &byte, 1);
    if (n <= 0) {
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return std::nullopt;
    }
    got.push_back(byte);
    if (byte != 'R') continue;
    std::size_t start = got.rfind("\x1b[");
    if (start == std::string::npos) continue;
    int row = 0, column = 0;
    if (std::sscanf(got.c_str() + start, "\x1b[%d;%dR", &row, &column) == 2 && row > 0 &&
        column > 0)
      return CursorPosition{row, column};
  }
}

enum class KeyRead { key, interrupted, gone };

/// How often a pause with type-ahead queued looks whether a key came.
constexpr long kTypeAheadTickNs = 20'000'000;

/// Bytes that can be read from the terminal now (in key mode, all of them).
int queuedBytes(int fd) {
  int count = 0;
  return ::ioctl(fd, FIONREAD, &count) == 0 ? count : 0;
}

/// True when another byte can be read from `fd` at once.
bool byteWaiting(int fd) {
  pollfd wait{fd, POLLIN, 0};
  return ::poll(&wait, 1, 0) > 0 && (wait.revents & POLLIN);
}

/// Reads exactly one key from a terminal in key mode (VMIN 1): one byte, or
/// the bytes of one escape sequence or one UTF-8 character that came with
/// it. Whatever was typed after that key stays queued.
KeyRead readOneKey(int fd) {
  unsigned char byte = 0;
  ssize_t got = ::read(fd, &byte, 1);
  if (got < 0) return errno == EINTR || errno == EAGAIN ? KeyRead::interrupted : KeyRead::gone;
  if (got == 0) return KeyRead::gone;
  auto next = [fd](unsigned char& more) { return byteWaiting(fd) && ::read(fd, &more, 1) == 1; };
  unsigned char more = 0;
  if (byte == 0x1b) {
    if (!next(more)) return KeyRead::key;  // the Escape key itself
    if (more == '[') {                     // CSI: parameters up to a final byte
      while (next(more))
        if (more >= 0x40 && more <= 0x7e) break;
    } else if (more == 'O') {  // SS3: one more byte
      next(more);
    }
    return KeyRead::key;  // or Alt with a key: Escape and that key
  }
  int continuation = byte >= 0xf0 ? 3 : byte >= 0xe0 ? 2 : byte >= 0xc0 ? 1 : 0;
  for (; continuation > 0 && next(more); --continuation) {
  }
  return KeyRead::key;
}

class FdWriter : public TerminalWriter {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override { writeAll(fd_, bytes); }

 private:
  int fd_;
};

/// Draws nothing: there is no terminal.
class NoDisplay : public Display {
 public:
  void begin(int, int) override {}
  void putText(int, int, std::span<const std::uint8_t>, std::uint8_t) override {}
  void blankRows(int, int, std::uint8_t) override {}
  void scrollViewport(std::uint8_t) override {}
  void placeCursor(int, int) override {}
  void bell() override {}
  void flush() override {}
  void handOver(int, int) override {}
  std::optional<CursorPosition> takeBack() override { return std::nullopt; }
  void restore(int, int) override {}
  void writePlain(std::span<const std::uint8_t>) override {}
};

/// A terminal that only writes lines, on its descriptor.
class PlainTerminalDisplay : private FdWriter, public PlainDisplay {
 public:
  PlainTerminalDisplay(int fd, GlyphTable glyphs)
      : FdWriter(fd), PlainDisplay(static_cast<FdWriter&>(*this), std::move(glyphs)) {}
};

}  // namespace

/// The ECMA-48 display on the terminal. Asking for the cursor position is
/// done with echo and line editing off, so the answer neither shows nor
/// waits for a line end; the end guard learns when the display is in use.
class PosixTerminal::TerminalDisplay : public Display {
 public:
  TerminalDisplay(int displayFd, int keysFd, int columns, int rows, GlyphTable glyphs)
      : writer_(displayFd),
        keysFd_(keysFd),
        ansi_(writer_, columns, rows, std::move(glyphs),
              [keysFd] { return readCursorReport(keysFd); }) {}

  void begin(int width, int height) override {
    endGuardDisplayInUse(true);
    ansi_.begin(width, height);
  }
  void putText(int row, int column, std::span<const std::uint8_t> bytes,
               std::uint8_t attribute) override {
    ansi_.putText(row, column, bytes, attribute);
  }
  void blankRows(int first, int last, std::uint8_t attribute) override {
    ansi_.blankRows(first, last, attribute);
  }
  void scrollViewport(std::uint8_t attribute) override { ansi_.scrollViewport(attribute); }
  void placeCursor(int row, int column) override { ansi_.placeCursor(row, column); }
  void bell() override { ansi_.bell(); }
  void flush() override { ansi_.flush(); }
  void handOver(int row, int column) override {
    ansi_.handOver(row, column);
    endGuardDisplayInUse(false);
  }
  std::optional<CursorPosition> takeBack() override {
    termios before{};
    bool quiet = keysFd_ >= 0 && tcgetattr(keysFd_, &before) == 0;
    if (quiet) {
      termios silent = before;
      silent.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
      silent.c_cc[VMIN] = 0;
      silent.c_cc[VTIME] = 0;
      tcsetattr(keysFd_, TCSANOW, &silent);
    }
    endGuardDisplayInUse(true);
    // Keys typed while the interpreter ran would come before the answer and
    // could not be given back to the terminal's queue: with keys waiting,
    // kelvoma does not ask, so that they stay for whoever reads next.
    std::optional<CursorPosition> left;
    if (quiet && queuedBytes(keysFd_) > 0)
      ansi_.takeBackWithoutAsking();
    else
      left = ansi_.takeBack();
    if (quiet) tcsetattr(keysFd_, TCSANOW, &before);
    return left;
  }
  void restore(int row, int column) override {
    ansi_.restore(row, column);
    endGuardDisplayInUse(false);
  }
  void writePlain(std::span<const std::uint8_t> bytes) override { ansi_.writePlain(bytes); }

 private:
  FdWriter writer_;
  int keysFd_;
  AnsiDisplay ansi_;
};

PosixTerminal::PosixTerminal() {
  ttyFd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  facts_.stdoutIsConsole = ::isatty(1) == 1;
  facts_.stdinIsConsole = ::isatty(0) == 1;
  displayFd_ = facts_.stdoutIsConsole ? 1 : ttyFd_;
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
    facts_.addressesCursor = addressesCursor(name, lookUpTerminal(name, displayFd_));
    if (facts_.addressesCursor) {
      display_ = std::make_unique<TerminalDisplay>(displayFd_, keysFd_, facts_.columns, facts_.rows,
                                                   localeGlyphs());
    } else {
      display_ = std::make_unique<PlainTerminalDisplay>(displayFd_, localeGlyphs());
    }
  } else {
    display_ = std::make_unique<NoDisplay>();
  }
  endGuardSetTerminal(displayFd_, keysFd_);
}

PosixTerminal::~PosixTerminal() {
  endGuardSetTerminal(-1, -1);
  if (ttyFd_ >= 0) ::close(ttyFd_);
}

void PosixTerminal::write(std::string_view bytes) { writeAll(1, bytes); }

// ------------------------------------------------------------- settings

void PosixTerminal::note() {
  if (keysFd_ < 0 || tcgetattr(keysFd_, &noted_) != 0) return;
  haveNoted_ = true;
  endGuardNoteSettings(noted_);
}

void PosixTerminal::applyRunning() {
  if (!haveNoted_) return;
  termios running = noted_;
  running.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // The interrupt, suspend and quit keys discard nothing: type-ahead stays
  // queued for whatever reads the terminal next.
  running.c_lflag |= NOFLSH;
  tcsetattr(keysFd_, TCSANOW, &running);
}

void PosixTerminal::putBack() {
  if (haveNoted_) tcsetattr(keysFd_, TCSANOW, &noted_);
}

// ------------------------------------------------------------- keys

void PosixTerminal::discardTypeAhead() {
  if (keysFd_ >= 0) tcflush(keysFd_, TCIFLUSH);
}

bool PosixTerminal::enterKeyMode(termios& before) {
  if (keysFd_ < 0 || tcgetattr(keysFd_, &before) != 0) return false;
  termios keys = before;
  keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  keys.c_lflag |= ISIG;
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  tcsetattr(keysFd_, TCSANOW, &keys);
  return true;
}

void PosixTerminal::leaveKeyMode(const termios& before) { tcsetattr(keysFd_, TCSANOW, &before); }

void PosixTerminal::waitForKey() {
  termios before{};
  if (!enterKeyMode(before)) return;
  while (readOneKey(keysFd_) == KeyRead::interrupted) {
  }
  leaveKeyMode(before);
}

bool PosixTerminal::waitForKeyOrAttention(const std::atomic<bool>& attention) {
  sigset_t watched, previous;
  sigemptyset(&watched);
  sigaddset(&watched, SIGINT);
  sigaddset(&watched, SIGTSTP);
  sigaddset(&watched, SIGQUIT);
  sigprocmask(SIG_BLOCK, &watched, &previous);
  termios before{};
  const bool entered = enterKeyMode(before);
  bool keys = entered;
  bool gotKey = false;
  // Keys typed before the pause stay queued for whoever reads the terminal
  // next; they are not the key that ends it. While they are there, the next
  // key typed ends the pause and stays queued behind them.
  int typedBefore = keys ? queuedBytes(keysFd_) : 0;
  while (typedBefore > 0 && !attention.load()) {
    timespec tick{0, kTypeAheadTickNs};
    ::pselect(0, nullptr, nullptr, nullptr, &tick, &previous);
    int queued = queuedBytes(keysFd_);
    if (queued > typedBefore) {
      gotKey = true;
      break;
    }
    typedBefore = queued;  // someone else read them meanwhile
  }
  while (!gotKey && !attention.load()) {
    fd_set readable;
    FD_ZERO(&readable);
    if (keys) FD_SET(keysFd_, &readable);
    // Signals are let through only while waiting, so none slips in between
    // the test of `attention` and the wait.
    int ready = ::pselect(keys ? keysFd_ + 1 : 0, &readable, nullptr, nullptr, nullptr, &previous);
    if (ready > 0 && keys && FD_ISSET(keysFd_, &readable)) {
      KeyRead got = readOneKey(keysFd_);
      if (got == KeyRead::key) {
        gotKey = true;
        break;
      }
      if (got == KeyRead::gone) keys = false;  // the terminal hung up: wait for signals alone
    }
  }
  if (entered) leaveKeyMode(before);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return gotKey;
}

// ------------------------------------------------------------- clock

TimeOfDay PosixClock::timeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return {local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
          static_cast<int>(now.tv_nsec / 10000000)};
}

void PosixClock::pause(int milliseconds) {
  timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, &wait) == EINTR) {
  }
}

}  // namespace kelvoma::platform
