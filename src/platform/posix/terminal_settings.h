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

}  // namespace kelvoma::platform
