#include "platform/posix/end_guard.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/posix/display.h"

namespace kelvoma::platform {
namespace {

// The interrupt and quit keys are guarded too: they are the program's own
// while the keyboard watch is installed, and end it (after the terminal was
// put back) in the moments around the interpreter run and at the very end,
// when the watch is withdrawn.
constexpr int kGuardedSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                   SIGBUS,  SIGFPE, SIGILL, SIGABRT};

volatile sig_atomic_t displayFd = -1;
volatile sig_atomic_t settingsFd = -1;
volatile sig_atomic_t haveSettings = 0;
volatile sig_atomic_t displayInUse = 0;
termios notedSettings{};

/// Runs the update with the guarded signals held off, so that a handler
/// never sees it half done.
template <typename Update>
void guarded(Update update) {
  sigset_t all, previous;
  sigemptyset(&all);
  for (int signal : kGuardedSignals) sigaddset(&all, signal);
  sigprocmask(SIG_BLOCK, &all, &previous);
  update();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

extern "C" void onSuddenEnd(int signal) {
  int saved = errno;
  if (displayInUse && displayFd >= 0) {
    ssize_t ignored = ::write(displayFd, kPutBackInPlace.data(), kPutBackInPlace.size());
    (void)ignored;
  }
  if (haveSettings && settingsFd >= 0) tcsetattr(settingsFd, TCSANOW, &notedSettings);
  errno = saved;
  // Die of the signal itself, so that the caller sees what ended the program.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
}

}  // namespace

void endGuardSetTerminal(int display, int settings) {
  guarded([&] {
    displayFd = display;
    settingsFd = settings;
  });
}

void endGuardNoteSettings(const termios& noted) {
  guarded([&] {
    notedSettings = noted;
    haveSettings = 1;
  });
}

void endGuardDisplayInUse(bool inUse) { displayInUse = inUse ? 1 : 0; }

void installEndGuards() {
  // A stack overflow leaves no stack for the handler: it runs on a stack of
  // its own, unless one is in place already.
  alignas(16) static char handlerStack[64 * 1024];
  stack_t found{};
  if (sigaltstack(nullptr, &found) == 0 && (found.ss_flags & SS_DISABLE)) {
    stack_t own{};
    own.ss_sp = handlerStack;
    own.ss_size = sizeof handlerStack;
    sigaltstack(&own, nullptr);
  }
  struct sigaction guard {};
  guard.sa_handler = onSuddenEnd;
  sigemptyset(&guard.sa_mask);
  for (int signal : kGuardedSignals) sigaddset(&guard.sa_mask, signal);
  guard.sa_flags = SA_RESETHAND | SA_ONSTACK;
  for (int signal : kGuardedSignals) {
    struct sigaction found {};
    sigaction(signal, nullptr, &found);
    // A signal the caller had ignored stays ignored.
    if (found.sa_handler == SIG_IGN &&
        (signal == SIGTERM || signal == SIGHUP || signal == SIGINT || signal == SIGQUIT))
      continue;
    sigaction(signal, &guard, nullptr);
  }
}

}  // namespace kelvoma::platform
