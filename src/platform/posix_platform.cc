#include "platform/posix_platform.h"

#include <signal.h>

namespace kelvoma::platform {
namespace {

/// Set-up that comes before everything else: a failed write to the print
/// spooler's pipe is reported, not a signal.
void ignoreBrokenPipes() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace

PosixPlatform::PosixPlatform(const char* argv0)
    : processes_(argv0 ? argv0 : "kelvoma"),
      platform_{files_,    clock_,    terminal_.facts(), terminal_.display(), terminal_,
                terminal_, terminal_, printer_,          processes_,          signals_} {
  ignoreBrokenPipes();
  installEndGuards();
}

}  // namespace kelvoma::platform
