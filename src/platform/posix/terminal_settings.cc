#include "platform/posix/terminal_settings.h"

#include <termios.h>

#include "platform/posix/end_guard.h"

namespace kelvoma::platform {

PosixTerminalSettings::PosixTerminalSettings(int keysFd)
    : keysFd_(keysFd), noted_(std::make_unique<termios>()) {}

PosixTerminalSettings::~PosixTerminalSettings() = default;

void PosixTerminalSettings::note() {
  if (keysFd_ < 0 || tcgetattr(keysFd_, noted_.get()) != 0) return;
  haveNoted_ = true;
  endGuardNoteSettings(*noted_);
}

void PosixTerminalSettings::applyRunning() {
  if (!haveNoted_) return;
  termios running = *noted_;
  running.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // The interrupt, suspend and quit keys discard nothing: type-ahead stays
  // queued for whatever reads the terminal next.
  running.c_lflag |= NOFLSH;
  tcsetattr(keysFd_, TCSANOW, &running);
}

void PosixTerminalSettings::putBack() {
  if (!haveNoted_) return;
  // Interrupted by a signal, or failed once, the settings are given again: a
  // terminal left without echo is the worst end a run can leave.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (tcsetattr(keysFd_, TCSANOW, noted_.get()) == 0) return;
  }
}

}  // namespace kelvoma::platform
