#include "platform/posix/terminal_display.h"

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/cp437.h"
#include "platform/no_display.h"
#include "platform/posix/ansi_display.h"
#include "platform/posix/end_guard.h"
#include "platform/posix/foreground.h"
#include "platform/posix/locale_glyphs.h"
#include "platform/posix/plain_display.h"
#include "platform/posix/terminal_replies.h"

namespace kelvoma::platform {
namespace {

int monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

constexpr int kCursorReportWaitMs = 200;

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
    if (std::optional<CursorPosition> report = cursorReportAtEnd(got)) return report;
  }
}

/// Writes to the terminal while kelvoma's process group holds its
/// foreground; drops the bytes while another group holds it, so that
/// nothing is drawn over that group's screen.
class FdWriter : public TerminalWriter {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override {
    if (holdsForeground(fd_)) writeAll(fd_, bytes);
  }

 private:
  int fd_;
};

/// A terminal that only writes lines, on its descriptor.
class PlainTerminalDisplay : private FdWriter, public PlainDisplay {
 public:
  PlainTerminalDisplay(int fd, GlyphTable glyphs)
      : FdWriter(fd), PlainDisplay(static_cast<FdWriter&>(*this), std::move(glyphs)) {}
};

/// The terminal when standard output goes elsewhere: the screen is cleared
/// at the start, as it always is, and then left alone. A pipe's reader (cat,
/// tee, less) writes the report there, so no cursor move, colour or restore
/// may follow; the cursor is not asked for either.
class ClearingDisplay final : public NoDisplay {
 public:
  ClearingDisplay(int fd, int columns, int rows, TerminalColours colours)
      : writer_(fd), ansi_(writer_, columns, rows, GlyphTable::utf8(), {}, colours) {}
  void begin(int width, int height) override {
    width_ = width;
    height_ = height;
  }
  /// The clear at the start blanks the whole grid: drawn once.
  void blankRows(int first, int last, std::uint8_t attribute) override {
    if (cleared_ || first != 1 || last < height_) return;
    cleared_ = true;
    ansi_.clearAndLeave(width_, height_, attribute);
  }

 private:
  FdWriter writer_;
  AnsiDisplay ansi_;
  int width_ = 80;
  int height_ = 25;
  bool cleared_ = false;
};

/// The ECMA-48 display on the terminal. Asking for the cursor position is
/// done with echo and line editing off, so the answer neither shows nor
/// waits for a line end; the end guard learns when the display is in use.
class TerminalDisplay : public Display {
 public:
  TerminalDisplay(int displayFd, int keysFd, int columns, int rows, GlyphTable glyphs,
                  TerminalColours colours)
      : writer_(displayFd),
        keysFd_(keysFd),
        ansi_(
            writer_, columns, rows, std::move(glyphs),
            [keysFd] { return readCursorReport(keysFd); }, colours) {}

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
    // A terminal whose foreground another group holds is not asked: its
    // answer would be typed into that group's program.
    const bool ours = keysFd_ >= 0 && holdsForeground(keysFd_);
    termios before{};
    bool quiet = ours && tcgetattr(keysFd_, &before) == 0;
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
    if (!ours || (quiet && queuedBytes(keysFd_) > 0))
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

}  // namespace

std::unique_ptr<Display> makeDisplay(const PosixTerminal& terminal) {
  const TerminalFacts& facts = terminal.facts();
  if (!facts.hasDisplay) return std::make_unique<NoDisplay>();
  if (!facts.stdoutIsConsole) {
    if (!facts.addressesCursor) return std::make_unique<NoDisplay>();
    return std::make_unique<ClearingDisplay>(terminal.displayFd(), facts.columns, facts.rows,
                                             terminal.colours());
  }
  if (!facts.addressesCursor)
    return std::make_unique<PlainTerminalDisplay>(terminal.displayFd(), localeGlyphs());
  return std::make_unique<TerminalDisplay>(terminal.displayFd(), terminal.keysFd(), facts.columns,
                                           facts.rows, localeGlyphs(), terminal.colours());
}

}  // namespace kelvoma::platform
