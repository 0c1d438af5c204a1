// The POSIX backend of the platform interfaces: files, the clock, the
// controlling terminal, signals, the command interpreter and the print
// spooler. PosixPlatform puts them together for one run.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/posix/locale_glyphs.h"

namespace kelvoma::platform {

class PosixFiles : public Files {
 public:
  OpenResult openForReading(std::string_view name) override;
  ReadResult read(int handle, std::span<std::uint8_t> into) override;
  ErrorNumber close(int handle) override;
};

class PosixClock : public Clock {
 public:
  TimeOfDay timeOfDay() override;
  void pause(int milliseconds) override;
};

/// Standard output, the terminal's settings and its keys. The display is
/// standard output when that is a terminal, else /dev/tty when it opens.
class PosixTerminal : public StandardOutput, public TerminalSettings, public Keyboard {
 public:
  PosixTerminal();
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  TerminalFacts facts() const { return facts_; }
  Display& display() { return *display_; }

  void write(std::string_view bytes) override;

  void note() override;
  void applyRunning() override;
  void putBack() override;

  void discardTypeAhead() override;
  void waitForKey() override;
  bool waitForKeyOrAttention(const std::atomic<bool>& attention) override;

 private:
  class TerminalDisplay;
  /// Keys one at a time, no echo, signal keys on; returns the settings to
  /// put back afterwards.
  bool enterKeyMode(termios& before);
  void leaveKeyMode(const termios& before);

  int ttyFd_ = -1;      ///< /dev/tty, when it opened
  int displayFd_ = -1;  ///< where drawing goes
  int keysFd_ = -1;     ///< where keys, settings and cursor reports come from
  TerminalFacts facts_;
  termios noted_{};
  bool haveNoted_ = false;
  std::unique_ptr<Display> display_;
};

class PosixSignals : public Signals {
 public:
  void installWatch(KeyRequests& requests) override;
  void withdrawWatch() override;
};

class PosixProcesses : public Processes {
 public:
  explicit PosixProcesses(std::string programPath) : programPath_(std::move(programPath)) {}
  std::vector<std::string> environment() override;
  std::string bundledInterpreterPath() override;
  ErrorNumber runAndWait(const std::string& path,
                         const std::vector<std::string>& arguments) override;

 private:
  std::string programPath_;
};

/// The print echo goes to `lp`, started on the first byte, as text in the
/// locale's character set.
class PosixPrinter : public Printer {
 public:
  ~PosixPrinter() override { close(); }
  ErrorNumber write(std::string_view bytes) override;
  void close() override;

 private:
  int pipeFd_ = -1;
  pid_t spooler_ = -1;
  GlyphTable glyphs_ = localeGlyphs();
};

/// Guards the terminal against the program's sudden ends (SIGTERM, SIGHUP,
/// a crash): the handlers put the noted settings back and reset colours,
/// scroll region and cursor before the program dies of the signal.
void installEndGuards();

class PosixPlatform {
 public:
  /// `argv0` helps find the bundled interpreter beside the program.
  explicit PosixPlatform(const char* argv0);
  Platform& platform() { return platform_; }

 private:
  PosixFiles files_;
  PosixClock clock_;
  PosixTerminal terminal_;
  PosixPrinter printer_;
  PosixProcesses processes_;
  PosixSignals signals_;
  Platform platform_;
};

}  // namespace kelvoma::platform
