// The services kelvoma needs from the system it runs on, as small abstract
// interfaces. The picker and the run-time code see only these; the POSIX
// backend (posix_platform.h) and the in-memory fakes of the tests implement
// them. Failures come back as kelvoma's own error numbers, never as errno.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvoma::platform {

/// An error number of the message table; 0 means success.
using ErrorNumber = std::uint8_t;

// ---------------------------------------------------------------- files

struct OpenResult {
  int handle = -1;
  ErrorNumber error = 0;
};

struct ReadResult {
  std::size_t count = 0;  ///< 0 with no error is the physical end of file
  ErrorNumber error = 0;
};

class Files {
 public:
  virtual ~Files() = default;
  /// Opens an existing file of the current directory for reading. When the
  /// exact name does not exist, the one entry whose name equals it without
  /// regard to case is opened instead.
  virtual OpenResult openForReading(std::string_view name) = 0;
  virtual ReadResult read(int handle, std::span<std::uint8_t> into) = 0;
  virtual ErrorNumber close(int handle) = 0;
};

// ---------------------------------------------------------------- clock

struct TimeOfDay {
  int hour = 0;        ///< 0 to 23
  int minute = 0;      ///< 0 to 59
  int second = 0;      ///< 0 to 59
  int hundredths = 0;  ///< 0 to 99
};

class Clock {
 public:
  virtual ~Clock() = default;
  /// The local time of day.
  virtual TimeOfDay timeOfDay() = 0;
  /// Waits about this long, on a clock the time of day does not move.
  virtual void pause(int milliseconds) = 0;
};

// ---------------------------------------------------------------- terminal

/// What the program learns about its standard handles and its terminal.
struct TerminalFacts {
  bool stdoutIsConsole = false;
  bool stdinIsConsole = false;
  bool hasDisplay = false;  ///< a terminal to draw on (stdout or /dev/tty)
  /// The display can place its cursor. One that cannot (TERM=dumb) gets
  /// the console's text as plain lines, through Display::writePlain.
  bool addressesCursor = true;
  int columns = 80;  ///< the display's size, when there is one
  int rows = 25;
};

struct CursorPosition {
  int row = 1;  ///< from 1
  int column = 1;
};

/// The drawing surface: a character-cell display on which the console lays
/// out its W x H grid at the top left. Rows and columns count from 1. Each
/// byte is a code page 437 character; attributes are PC text attributes
/// (foreground in bits 0-3, background in bits 4-6, blink in bit 7).
/// Drawing may be batched; flush() sends what is pending.
class Display {
 public:
  virtual ~Display() = default;
  /// The first screen operation: prepares the display for a grid of
  /// `width` x `height` cells whose text viewport is rows 1 to height - 1.
  virtual void begin(int width, int height) = 0;
  /// Shows `bytes` as characters from (row, column) onwards on one row.
  virtual void putText(int row, int column, std::span<const std::uint8_t> bytes,
                       std::uint8_t attribute) = 0;
  /// Blanks rows first..last of the grid in `attribute`.
  virtual void blankRows(int first, int last, std::uint8_t attribute) = 0;
  /// Scrolls the text viewport up one row; its bottom row becomes blanks in
  /// `attribute`. The key line does not move.
  virtual void scrollViewport(std::uint8_t attribute) = 0;
  /// Where the (hidden) display cursor stands between operations.
  virtual void placeCursor(int row, int column) = 0;
  virtual void bell() = 0;
  virtual void flush() = 0;
  /// Gives the display to another program: own colours and scroll region
  /// withdrawn, cursor shown at (row, column).
  virtual void handOver(int row, int column) = 0;
  /// Takes the display back after another program used it and tells where
  /// that program left the cursor, when the display says so in time.
  virtual std::optional<CursorPosition> takeBack() = 0;
  /// Puts the display back for the shell: colours and scroll region reset,
  /// cursor shown at (row, column).
  virtual void restore(int row, int column) = 0;
  /// Writes `bytes` as plain text where the display's cursor stands, for a
  /// display that cannot place its cursor: the line end (13 10), the tab and
  /// the bell as themselves, every other byte as its character.
  virtual void writePlain(std::span<const std::uint8_t> bytes) = 0;
};

class StandardOutput {
 public:
  virtual ~StandardOutput() = default;
  /// Writes to standard output. A write the system does not complete is not
  /// reported.
  virtual void write(std::string_view bytes) = 0;
};

/// The terminal's own settings, the stand-in for the system's break-checking
/// setting.
class TerminalSettings {
 public:
  virtual ~TerminalSettings() = default;
  /// Notes the terminal's current settings as the ones to put back.
  virtual void note() = 0;
  /// The settings while kelvoma runs: the noted ones with echo off.
  virtual void applyRunning() = 0;
  /// Puts the noted settings back.
  virtual void putBack() = 0;
};

/// Keys typed at the terminal.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  /// Discards everything typed and not yet read.
  virtual void discardTypeAhead() = 0;
  /// Reads one key without echo; signal keys do not end the wait.
  virtual void waitForKey() = 0;
  /// Waits until a key arrives (it is read and consumed: true) or `attention`
  /// is raised by a signal (false).
  virtual bool waitForKeyOrAttention(const std::atomic<bool>& attention) = 0;
};

// ---------------------------------------------------------------- printer

/// The standard printer, the target of the print echo.
class Printer {
 public:
  virtual ~Printer() = default;
  /// Sends bytes to the printer; starts the spooler on first use.
  virtual ErrorNumber write(std::string_view bytes) = 0;
  /// Ends the print job, if one was started.
  virtual void close() = 0;
};

// ---------------------------------------------------------------- processes

class Processes {
 public:
  virtual ~Processes() = default;
  /// The environment entries of the program, each "NAME=value", in order.
  virtual std::vector<std::string> environment() = 0;
  /// The path of the interpreter that ships with kelvoma.
  virtual std::string bundledInterpreterPath() = 0;
  /// Starts `path` with `arguments` (after the program name) and the
  /// program's own environment, and waits for it to end; the exit status is
  /// not looked at. The interrupt and quit keys reach only the child while
  /// it runs. Returns 0, or 7 / 5 when the program cannot be started.
  virtual ErrorNumber runAndWait(const std::string& path,
                                 const std::vector<std::string>& arguments) = 0;
};

// ---------------------------------------------------------------- signals

/// The requests recorded by the keyboard watch. Signal handlers set them;
/// only the per-statement check clears them. `attention` is raised with
/// every request so that the check costs one load while nothing happens.
struct KeyRequests {
  std::atomic<bool> attention{false};
  std::atomic<bool> breakRequest{false};
  std::atomic<bool> pauseRequest{false};
  std::atomic<bool> echoRequest{false};
  std::atomic<bool> paused{false};  ///< read by the watch, set by the check
};
static_assert(std::atomic<bool>::is_always_lock_free);

class Signals {
 public:
  virtual ~Signals() = default;
  /// Puts the keyboard watch in place: the interrupt, suspend and quit keys
  /// record the break, pause and print echo requests in `requests`.
  virtual void installWatch(KeyRequests& requests) = 0;
  /// Puts back what was in place before installWatch.
  virtual void withdrawWatch() = 0;
};

// ---------------------------------------------------------------- all

/// Everything the program uses of the system.
struct Platform {
  Files& files;
  Clock& clock;
  TerminalFacts facts;
  Display& display;
  StandardOutput& output;
  TerminalSettings& settings;
  Keyboard& keyboard;
  Printer& printer;
  Processes& processes;
  Signals& signals;
};

}  // namespace kelvoma::platform
