#include "platform/posix/posix_platform.h"

#include <signal.h>

#include "platform/posix/end_guard.h"
#include "platform/posix/terminal_display.h"

namespace kelvoma::platform {
namespace {

void ignoreBrokenPipes() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace

PosixPlatform::PosixPlatform(const char* argv0)
    : display_(makeDisplay(terminal_)),
      output_(1, terminal_.stdoutIsForeignTerminal()),
      errors_(2),
      settings_(terminal_.settingsFd()),
      keyboard_(terminal_.keysFd()),
      processes_(argv0 ? argv0 : "kelvoma"),
      platform_{files_,    clock_,   terminal_.facts(), *display_, output_, settings_,
                keyboard_, printer_, processes_,        signals_,  errors_} {
  ignoreBrokenPipes();
  installEndGuards();
  endGuardTellEnds(!terminal_.facts().stdoutIsConsole);
}

}  // namespace kelvoma::platform
