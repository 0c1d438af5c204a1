#include "platform/posix/display.h"

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/no_display.h"
#include "platform/posix/end_guard.h"
#include "platform/posix/locale_glyphs.h"
#include "platform/posix/plain_display.h"
#include "platform/posix/terminal_replies.h"

namespace kelvoma::platform {
namespace {

constexpr std::string_view kResetAttributes = "\x1b[0m";
constexpr std::string_view kClearTerminal = "\x1b[2J";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kResetScrollRegion = "\x1b[r";  // also homes the cursor
constexpr std::string_view kReportCursor = "\x1b[6n";
constexpr std::string_view kSaveCursor =
    "\x1b"
    "7";
constexpr std::string_view kRestoreCursor =
    "\x1b"
    "8";

// SGR colour offsets of the PC colours 0 to 7: black, blue, green, cyan, red,
// magenta, brown, light grey.
constexpr int kSgrColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void appendNumber(std::string& out, int value) { out += std::to_string(value); }

}  // namespace

AnsiDisplay::AnsiDisplay(TerminalWriter& writer, int columns, int rows, GlyphTable glyphs,
                         CursorQuery queryCursor)
    : writer_(writer),
      terminalColumns_(std::max(columns, 1)),
      terminalRows_(std::max(rows, 1)),
      glyphs_(std::move(glyphs)),
      queryCursor_(std::move(queryCursor)),
      width_(terminalColumns_),
      height_(terminalRows_),
      wantedCursor_{1, 1} {}

void AnsiDisplay::begin(int width, int height) {
  width_ = std::max(width, 1);
  height_ = std::max(height, 2);
  if (width_ != terminalColumns_ || height_ != terminalRows_) {
    batch_ += kResetAttributes;
    batch_ += kClearTerminal;
    terminalAttribute_.reset();
  }
  batch_ += kHideCursor;
  setScrollRegion();
}

void AnsiDisplay::putText(int row, int column, std::span<const std::uint8_t> bytes,
                          std::uint8_t attribute) {
  drawCells(row, column, bytes, attribute);
}

void AnsiDisplay::blankRows(int first, int last, std::uint8_t attribute) {
  for (int row = std::max(first, 1); row <= std::min(last, visibleRows()); ++row) {
    blankRow(row, attribute);
  }
}

void AnsiDisplay::scrollViewport(std::uint8_t attribute) {
  // A line feed on the bottom row of the scroll region moves rows 1 to H - 1
  // up and leaves the key line where it is.
  // A viewport of one row has no scroll region (it takes two rows): scrolled,
  // its row is just blank.
  const int bottom = viewportBottom();
  if (bottom >= 2) {
    useAttribute(attribute);
    moveTo({bottom, 1});
    batch_ += '\n';
  }
  blankRow(bottom, attribute);
}

void AnsiDisplay::placeCursor(int row, int column) { wantedCursor_ = {row, column}; }

void AnsiDisplay::bell() { batch_ += '\a'; }

void AnsiDisplay::flush() {
  // Ending on an explicit position also cancels the deferred wrap the
  // terminal holds after a write into its last column, so that whoever writes
  // at the cursor next (the error report) starts where the console says.
  if (!cursorUnknown_) moveTo(onTerminal(wantedCursor_.row, wantedCursor_.column));
  send();
}

void AnsiDisplay::handOver(int row, int column) { giveBack(row, column); }

std::optional<CursorPosition> AnsiDisplay::takeBack() {
  batch_ += kReportCursor;
  send();
  std::optional<CursorPosition> answer;
  if (queryCursor_) answer = queryCursor_();
  batch_ += kHideCursor;
  setScrollRegion();
  send();
  // The other program may have left any colours and cursor mode behind.
  terminalCursor_.reset();
  terminalAttribute_.reset();
  return answer;
}

void AnsiDisplay::takeBackWithoutAsking() {
  batch_ += kHideCursor;
  batch_ += kSaveCursor;  // setting the scroll region homes the cursor
  setScrollRegion();
  batch_ += kRestoreCursor;
  send();
  terminalCursor_.reset();
  terminalAttribute_.reset();
  cursorUnknown_ = true;
}

void AnsiDisplay::restore(int row, int column) { giveBack(row, column); }

// Text written past the grid: wherever the terminal's cursor ends up is
// not known afterwards.
void AnsiDisplay::writePlain(std::span<const std::uint8_t> bytes) {
  appendTerminalText(batch_, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, glyphs_);
  terminalCursor_.reset();
}

int AnsiDisplay::visibleColumns() const { return std::min(width_, terminalColumns_); }

int AnsiDisplay::visibleRows() const { return std::min(height_, terminalRows_); }

int AnsiDisplay::viewportBottom() const {
  return std::max(std::min(height_ - 1, terminalRows_), 1);
}

// The terminal cell for a grid position: the pending wrap (column W + 1)
// stands on column W, and rows and columns the terminal lacks fall on its
// last ones.
CursorPosition AnsiDisplay::onTerminal(int row, int column) const {
  column = std::min(column, width_);
  return {std::clamp(row, 1, terminalRows_), std::clamp(column, 1, terminalColumns_)};
}

void AnsiDisplay::moveTo(CursorPosition target) {
  cursorUnknown_ = false;
  if (terminalCursor_ && terminalCursor_->row == target.row &&
      terminalCursor_->column == target.column) {
    return;
  }
  batch_ += "\x1b[";
  appendNumber(batch_, target.row);
  batch_ += ';';
  appendNumber(batch_, target.column);
  batch_ += 'H';
  terminalCursor_ = target;
}

// Always a full SGR, so that nothing of an earlier attribute (blink) stays.
void AnsiDisplay::useAttribute(std::uint8_t attribute) {
  if (terminalAttribute_ == attribute) return;
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  batch_ += "\x1b[0;";
  appendNumber(batch_, (foreground < 8 ? 30 : 90) + kSgrColour[foreground & 7]);
  batch_ += ';';
  appendNumber(batch_, 40 + kSgrColour[background]);
  if (attribute & 0x80) batch_ += ";5";
  batch_ += 'm';
  terminalAttribute_ = attribute;
}

// No glyph is a control character, so a list file cannot drive the
// terminal through the bytes it holds.
void AnsiDisplay::appendGlyph(std::uint8_t byte) { glyphs_.append(batch_, byte); }

// Cells outside the terminal, or to the right of the grid, are not drawn.
void AnsiDisplay::drawCells(int row, int column, std::span<const std::uint8_t> bytes,
                            std::uint8_t attribute) {
  if (row < 1 || row > visibleRows() || bytes.empty()) return;
  const int first = std::max(column, 1);
  const std::int64_t lastWanted = std::int64_t{column} + std::ssize(bytes) - 1;
  const int last = static_cast<int>(std::min<std::int64_t>(lastWanted, visibleColumns()));
  if (first > last) return;
  moveTo({row, first});
  useAttribute(attribute);
  for (int at = first; at <= last; ++at) appendGlyph(bytes[at - column]);
  if (last == terminalColumns_) {
    terminalCursor_.reset();  // the terminal's deferred wrap
  } else {
    terminalCursor_ = CursorPosition{row, last + 1};
  }
}

void AnsiDisplay::blankRow(int row, std::uint8_t attribute) {
  const std::vector<std::uint8_t> blanks(visibleColumns(), ' ');
  drawCells(row, 1, blanks, attribute);
}

// The scroll region covers the text viewport as far as the terminal has
// rows; setting it homes the cursor.
void AnsiDisplay::setScrollRegion() {
  const int bottom = viewportBottom();
  if (bottom < 2) {
    batch_ += kResetScrollRegion;  // one row: only a terminal of one row has it
  } else {
    batch_ += "\x1b[1;";
    appendNumber(batch_, bottom);
    batch_ += 'r';
  }
  terminalCursor_ = CursorPosition{1, 1};
}

// Withdraws colours and scroll region and shows the cursor at (row, column),
// all in one write; the terminal's state is unknown afterwards.
void AnsiDisplay::giveBack(int row, int column) {
  if (cursorUnknown_) {
    batch_ += kPutBackInPlace;
  } else {
    batch_ += kResetAttributes;
    batch_ += kResetScrollRegion;
    terminalCursor_.reset();
    moveTo(onTerminal(row, column));
    batch_ += kShowCursor;
  }
  send();
  terminalCursor_.reset();
  terminalAttribute_.reset();
}

void AnsiDisplay::send() {
  if (batch_.empty()) return;
  writer_.write(batch_);
  batch_.clear();
}

// ------------------------------------------------------------ on the terminal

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

class FdWriter : public TerminalWriter {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override { writeAll(fd_, bytes); }

 private:
  int fd_;
};

/// A terminal that only writes lines, on its descriptor.
class PlainTerminalDisplay : private FdWriter, public PlainDisplay {
 public:
  PlainTerminalDisplay(int fd, GlyphTable glyphs)
      : FdWriter(fd), PlainDisplay(static_cast<FdWriter&>(*this), std::move(glyphs)) {}
};

/// The ECMA-48 display on the terminal. Asking for the cursor position is
/// done with echo and line editing off, so the answer neither shows nor
/// waits for a line end; the end guard learns when the display is in use.
class TerminalDisplay : public Display {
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

}  // namespace

std::unique_ptr<Display> makeDisplay(const PosixTerminal& terminal) {
  if (!terminal.facts().hasDisplay) return std::make_unique<NoDisplay>();
  if (!terminal.facts().addressesCursor)
    return std::make_unique<PlainTerminalDisplay>(terminal.displayFd(), localeGlyphs());
  return std::make_unique<TerminalDisplay>(terminal.displayFd(), terminal.keysFd(),
                                           terminal.facts().columns, terminal.facts().rows,
                                           localeGlyphs());
}

}  // namespace kelvoma::platform
