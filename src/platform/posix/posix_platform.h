// The POSIX backend put together for one run: every service of the
// platform interfaces on the controlling terminal, the file system, signals,
// posix_spawn and the print spooler.
#pragma once

#include <memory>

#include "platform/platform.h"
#include "platform/posix/clock.h"
#include "platform/posix/files.h"
#include "platform/posix/keyboard.h"
#include "platform/posix/printer.h"
#include "platform/posix/processes.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal.h"
#include "platform/posix/terminal_settings.h"

namespace kelvoma::platform {

class PosixPlatform {
 public:
  /// `argv0` helps find the bundled interpreter beside the program. Ignores
  /// SIGPIPE (a failed write to the print spooler is reported, not a
  /// signal) and installs the end guard.
  explicit PosixPlatform(const char* argv0);
  Platform& platform() { return platform_; }

 private:
  PosixTerminal terminal_;
  PosixFiles files_;
  PosixClock clock_;
  std::unique_ptr<Display> display_;
  PosixStandardOutput output_;
  PosixStandardOutput errors_;
  PosixTerminalSettings settings_;
  PosixKeyboard keyboard_;
  PosixPrinter printer_;
  PosixProcesses processes_;
  PosixSignals signals_;
  Platform platform_;
};

}  // namespace kelvoma::platform
