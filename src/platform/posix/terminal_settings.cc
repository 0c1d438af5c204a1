#include "platform/posix/terminal_settings.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/end_guard.h"
#include "platform/posix/foreground.h"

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

SettingsAcrossInterpreter::SettingsAcrossInterpreter() {
  do fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) return;
  auto noted = std::make_unique<termios>();
  if (holdsForeground(fd_) && tcgetattr(fd_, noted.get()) == 0) noted_ = std::move(noted);
}

SettingsAcrossInterpreter::~SettingsAcrossInterpreter() {
  if (fd_ >= 0) ::close(fd_);
}

void SettingsAcrossInterpreter::interpreterKilled() {
  if (noted_ && holdsForeground(fd_)) tcsetattr(fd_, TCSANOW, noted_.get());
}

}  // namespace kelvoma::platform
