// The terminal's settings on POSIX (termios): noted, echo off while kelvoma
// runs, put back. The noted settings also go to the end guard, which puts
// them back when the program dies of a signal.
#pragma once

#include <memory>

#include "platform/terminal_settings.h"

struct termios;

namespace kelvoma::platform {

class PosixTerminalSettings : public TerminalSettings {
 public:
  /// `keysFd` is the terminal's descriptor; -1 when there is none.
  explicit PosixTerminalSettings(int keysFd);
  ~PosixTerminalSettings() override;

  void note() override;
  void applyRunning() override;
  void putBack() override;

 private:
  int keysFd_;
  std::unique_ptr<termios> noted_;
  bool haveNoted_ = false;
};

/// The settings of the terminal an interpreter would ask on (the
/// controlling terminal, while kelvoma holds its foreground), noted just
/// before the interpreter starts. kelvoma-command puts back what it changes
/// itself, at every end it sees; one killed by a signal cannot, and then
/// kelvoma does, whether or not its own output goes to that terminal. Only
/// then: a pipe's reader on the terminal (less) keeps the settings it made.
class SettingsAcrossInterpreter {
 public:
  SettingsAcrossInterpreter();
  ~SettingsAcrossInterpreter();
  SettingsAcrossInterpreter(const SettingsAcrossInterpreter&) = delete;
  SettingsAcrossInterpreter& operator=(const SettingsAcrossInterpreter&) = delete;

  /// The interpreter ended by a signal: the noted settings go back, if the
  /// terminal is still kelvoma's.
  void interpreterKilled();

 private:
  int fd_ = -1;
  std::unique_ptr<termios> noted_;
};

}  // namespace kelvoma::platform
