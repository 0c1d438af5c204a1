// Runs a program in a pseudo-terminal of a chosen size and reads its screen through libvterm,
// for the end-to-end tests. A reader thread feeds everything the program writes into the
// emulator, answers its queries (the cursor position report) and keeps the raw bytes.
// Rows and columns count from 1; the screen is what an xterm-like terminal would show.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace kelvoma::e2e {

/// Failure detection only, never a measure of speed: long enough for a machine busy with
/// other work.
inline constexpr std::chrono::milliseconds kDefaultTimeout{30000};

/// waitExit's answer when the program did not end in time.
inline constexpr int kStillRunning = -1;

/// What to run and how. The environment is the test's own (less LINES and COLUMNS) with
/// TERM=xterm-256color, then env applied, then unsetEnv.
struct Options {
  Options() = default;
  explicit Options(std::vector<std::string> command) : argv(std::move(command)) {}

  std::vector<std::string> argv;      ///< argv[0] is a path (a bare name is looked up on PATH).
  std::vector<std::string> env;       ///< NAME=value entries, added or replacing inherited ones.
  std::vector<std::string> unsetEnv;  ///< Names removed from the environment.
  bool inheritEnv = true;             ///< false: start from an empty environment.
  std::string workingDirectory;       ///< Empty: the test's own.
  int rows = 25;
  int columns = 80;
  std::string stdinPath;   ///< Standard input from this file instead of the terminal.
  std::string stdoutPath;  ///< Standard output to this file (created or truncated).
  std::string stderrPath;  ///< Standard error to this file (created or truncated).
  /// FAKETIME for libfaketime: "2026-12-24 12:00:00" freezes the clock there, "@2026-12-24
  /// 12:00:00" starts it there. Sets TZ=UTC unless env sets TZ. Empty: the real clock.
  std::string fakeTime;
};

struct Color {
  enum class Kind { kDefault, kIndexed, kRgb };
  Kind kind = Kind::kDefault;
  int index = 0;  ///< When kIndexed: SGR 30-37 give 0-7, 90-97 give 8-15 (bold does not).
  int red = 0, green = 0, blue = 0;

  static Color Default() { return {}; }
  static Color Indexed(int i) { return {Kind::kIndexed, i}; }
  bool isDefault() const { return kind == Kind::kDefault; }
  friend bool operator==(const Color&, const Color&) = default;
};
std::ostream& operator<<(std::ostream& out, const Color& color);

struct Cell {
  std::string text;  ///< UTF-8; " " for a blank cell, "" for the right half of a wide one.
  Color fg, bg;
  bool bold = false, blink = false, underline = false, reverse = false;
};

/// The SGR state of the terminal's pen.
struct Pen {
  Color fg, bg;
  bool bold = false, blink = false, underline = false, reverse = false, italic = false;
  bool isDefault() const;
};
std::ostream& operator<<(std::ostream& out, const Pen& pen);

struct Cursor {
  int row = 1, col = 1;
  bool visible = true;
};

/// Runs one program; not copyable. All calls come from the test's thread.
class Session {
 public:
  Session();
  /// Kills the program's process group with SIGKILL if it still runs, then whatever it left
  /// running in its session, and waits until all of it is gone.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  /// Starts the program; throws std::runtime_error when it cannot be run (once per Session).
  void start(const Options& options);

  /// Writes keys to the terminal, in order with the terminal's own answers; does not block.
  void send(std::string_view bytes);
  /// Keys sent that the program has not read yet: those still on the way to the terminal and
  /// those in its input queue.
  int unreadInput() const;
  /// Sends a signal to the program itself (not its children).
  void kill(int signal);

  /// Waits until the program has ended and all it wrote has been read; its exit status, or
  /// 128 + the signal that killed it. Fails the test and gives kStillRunning on timeout.
  int waitExit(std::chrono::milliseconds timeout = kDefaultTimeout);
  /// Waits until done() holds, re-evaluated whenever output arrives. Fails (with a screen dump)
  /// on timeout, or as soon as the program has ended without done() holding.
  testing::AssertionResult waitUntil(const std::function<bool()>& done,
                                     std::chrono::milliseconds timeout = kDefaultTimeout);
  /// Waits until the given row contains text.
  testing::AssertionResult waitForText(int row, std::string_view text,
                                       std::chrono::milliseconds timeout = kDefaultTimeout);
  /// Waits until any row contains text.
  testing::AssertionResult waitForScreenText(std::string_view text,
                                             std::chrono::milliseconds timeout = kDefaultTimeout);

  bool running() const;
  /// The program's process id, which is also the id of its session; -1 before start.
  pid_t pid() const { return pid_; }
  /// The exit status once the program has ended (as waitExit gives it).
  std::optional<int> exitStatus() const;

  // The screen as it is now (it keeps changing while the program writes).
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  Cell cell(int row, int col) const;
  std::string text(int row, int col) const { return cell(row, col).text; }
  /// The row's text with trailing blanks removed.
  std::string row(int row) const;
  /// The row's text, all columns.
  std::string rowUntrimmed(int row) const;
  /// The first row containing text, or 0.
  int findRow(std::string_view text) const;
  Cursor cursor() const;
  bool altScreen() const;
  /// Numbered rows and the cursor, for failure messages.
  std::string dump() const;

  /// Every byte the program sent to the terminal so far.
  std::string rawOutput() const;

  // What the program left behind, for checks after it ended.
  /// The terminal's settings now (read through a slave descriptor the harness keeps open).
  termios terminalSettings() const;
  /// How many typed bytes wait in the terminal's input queue for a reader (in canonical mode,
  /// those of whole lines only).
  int queuedInput() const;
  /// The settings the program started with: cooked mode with echo, as a shell leaves them.
  const termios& initialTerminalSettings() const { return initialSettings_; }
  /// False while a scroll region (or left/right margins) smaller than the screen is in force.
  bool scrollRegionIsWholeScreen() const;
  Pen pen() const;

 private:
  struct Emulator;

  void readerLoop();
  void handleOutput(const char* bytes, size_t length);
  void feed(const char* bytes, size_t length);
  void noteExit(int status);  ///< as waitExit gives it
  void flushInput();
  void wakeReader();
  std::string rowText(int row, bool trim) const;
  testing::AssertionResult failure(std::string_view what) const;

  int rows_ = 25, columns_ = 80;
  int master_ = -1;
  int slave_ = -1;  // kept open so that the settings outlive the program
  int wakeRead_ = -1, wakeWrite_ = -1;
  int pidfd_ = -1;
  pid_t pid_ = -1;
  bool started_ = false;
  bool fakeClock_ = false;  // libfaketime is preloaded
  termios initialSettings_{};

  mutable std::recursive_mutex mutex_;
  std::condition_variable_any changed_;
  std::unique_ptr<Emulator> emulator_;
  std::string raw_;
  std::string pendingInput_;  // keys and terminal answers not yet written to the master
  std::optional<int> status_;
  bool drained_ = false;  // all output written before the program ended has been read
  std::string drainMarker_;
  std::string afterExit_;  // output read while waiting for the drain marker
  std::chrono::steady_clock::time_point drainDeadline_;
  bool stopping_ = false;
  std::thread reader_;
};

/// Makes bytes readable in a message: ESC as \e, other controls as \xNN, newline kept.
std::string escapeBytes(std::string_view bytes);
/// The whole content of a file; throws std::runtime_error when it cannot be read.
std::string readFile(const std::string& path);

}  // namespace kelvoma::e2e
