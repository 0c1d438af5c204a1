// The terminal's own settings, the stand-in for the system's break-checking
// setting: noted at the start, echo off while kelvoma runs, put back at
// every end and for the command interpreter.
#pragma once

namespace kelvoma::platform {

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

}  // namespace kelvoma::platform
