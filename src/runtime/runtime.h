// The run-time services on which the main sequence stands: the console, the
// per-statement check, the command interpreter call and the ends of the
// program. Each statement of the main sequence names its call site, which
// the error report prints as the point group of the location.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "runtime/errors.h"
#include "runtime/keyboard_watch.h"
#include "runtime/text_console.h"

namespace kelvoma {

/// The code group of every error location: the program has one body of code.
inline constexpr std::uint16_t kCodeGroup = 0x1000;

/// The text of the message table for `number`; "Unprintable error" for a
/// number without one.
std::string_view messageText(ErrorNumber number);
std::string_view fatalText(FatalError error);
/// The error report's line for a numbered error, without line ends.
std::string errorReportLine(ErrorNumber number, std::uint16_t codeGroup, std::uint16_t pointGroup);

/// The longest command the interpreter call hands on; a longer one is
/// error 5.
inline constexpr std::size_t kMaxCommandLength = 124;

/// Exit statuses of the ends.
inline constexpr int kBreakExitStatus = 130;
inline constexpr int kFatalExitStatus = 1;

class Runtime {
 public:
  explicit Runtime(platform::Platform& platform);

  /// Start-up, the main sequence, and the end it comes to; returns the exit
  /// status. `closeChannels` closes what the main sequence left open.
  int run(const std::function<void()>& mainSequence, const std::function<void()>& closeChannels);

  /// Before each statement: the per-statement check, then the statement's
  /// call site becomes the location of any error it raises.
  void statement(std::uint16_t site) {
    watch_.check();
    site_ = site;
  }
  /// A further call site inside the same statement.
  void call(std::uint16_t site) { site_ = site; }

  /// Runs `command` through the command interpreter and waits for it.
  void runThroughInterpreter(std::string_view command);
  /// The interpreter's path: the first environment entry that starts with
  /// exactly "COMSPEC=", or the bundled interpreter.
  std::string interpreterPath();

  TextConsole& console() { return console_; }
  KeyboardWatch& watch() { return watch_; }
  std::uint16_t site() const { return static_cast<std::uint16_t>(site_); }

 private:
  int finish(const EndOfRun& end, const std::function<void()>& closeChannels);
  void writeReportLine(std::string_view text);
  void writeLineEnd();
  void keyPrompt();

  platform::Platform& platform_;
  TextConsole console_;
  KeyboardWatch watch_;
  /// Held in a full word: storing a 16-bit constant takes two instructions on
  /// some processors, and the main sequence stores one per statement.
  std::uint32_t site_ = 0;
};

}  // namespace kelvoma
