#include "platform/posix/end_guard.h"

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>

#include "common/coverage_counters.h"
#include "platform/posix/ansi_display.h"
#include "platform/posix/foreground.h"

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
volatile pid_t runningChild = -1;
volatile sig_atomic_t foregroundFd = -1;
volatile pid_t previousForeground = -1;
volatile sig_atomic_t tellEnds = 0;

/// The line on standard error of a sudden end, by its signal.
const char* endLine(int signal) {
  switch (signal) {
    case SIGTERM:
      return "kelvoma: ended by SIGTERM\n";
    case SIGHUP:
      return "kelvoma: ended by SIGHUP\n";
    case SIGINT:
      return "kelvoma: ended by SIGINT\n";
    case SIGQUIT:
      return "kelvoma: ended by SIGQUIT\n";
    case SIGSEGV:
      return "kelvoma: crashed (SIGSEGV)\n";
    case SIGBUS:
      return "kelvoma: crashed (SIGBUS)\n";
    case SIGFPE:
      return "kelvoma: crashed (SIGFPE)\n";
    case SIGILL:
      return "kelvoma: crashed (SIGILL)\n";
    case SIGABRT:
      return "kelvoma: crashed (SIGABRT)\n";
    default:
      return "kelvoma: ended by a signal\n";
  }
}

std::size_t lengthOf(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

constexpr int kChildPollMs = 10;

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

/// Whether writing to `fd` or setting it cannot stop kelvoma and lands on
/// kelvoma's own terminal: kelvoma's group is in the foreground of its
/// controlling terminal.
bool mayTouch(int fd) { return holdsForeground(fd); }

/// Whether `child` ended within `milliseconds`; it is waited for then.
bool childEnds(pid_t child, int milliseconds) {
  for (int waited = 0;; waited += kChildPollMs) {
    int status = 0;
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) return true;
    if (waited >= milliseconds) return false;
    timespec tick{0, kChildPollMs * 1'000'000L};
    nanosleep(&tick, nullptr);
  }
}

/// Passes the signal on to the interpreter and waits for it, a bounded
/// time; one that does not end by then is killed. When kelvoma leads its
/// process group, the interpreter and the commands it started (a script's
/// `sleep`, a pipeline) are in that group, and the signal goes to all of
/// them, as a shell's `kill %1` does: none runs on behind kelvoma. kelvoma's
/// own copy waits, held off in this handler, until kelvoma dies of it.
void endChild(pid_t child, int signal) {
  const pid_t target = getpgrp() == getpid() ? -getpid() : child;
  ::kill(target, signal);
  ::kill(target, SIGCONT);  // a stopped interpreter could not act on it
  if (childEnds(child, kEndGuardChildWaitMs)) return;
  ::kill(child, SIGKILL);
  childEnds(child, kEndGuardChildWaitMs);
}

extern "C" void onSuddenEnd(int signal) {
  int saved = errno;
  const pid_t child = runningChild;
  if (child > 0 && (signal == SIGTERM || signal == SIGHUP)) endChild(child, signal);
  if (displayInUse && mayTouch(displayFd)) {
    ssize_t ignored = ::write(displayFd, kPutBackInPlace.data(), kPutBackInPlace.size());
    (void)ignored;
  }
  if (haveSettings && mayTouch(settingsFd)) tcsetattr(settingsFd, TCSANOW, &notedSettings);
  // The terminal goes back to the group that had it: the last step, since
  // kelvoma is in the background from then on.
  if (previousForeground > 0 && mayTouch(foregroundFd)) tcsetpgrp(foregroundFd, previousForeground);
  if (tellEnds) {
    const char* line = endLine(signal);
    ssize_t ignored = ::write(STDERR_FILENO, line, lengthOf(line));
    (void)ignored;
  }
  errno = saved;
  // Die of the signal itself, so that the caller sees what ended the program.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  // A copy of the signal may be pending (one sent to kelvoma's group):
  // it is delivered as soon as it is let through.
  writeCoverageCounters();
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

void endGuardChildRunning(pid_t child) { runningChild = child; }

void endGuardTellEnds(bool tell) { tellEnds = tell ? 1 : 0; }

void endGuardHandBackForeground(int ttyFd, pid_t group) {
  guarded([&] {
    foregroundFd = ttyFd;
    previousForeground = group;
  });
}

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
  // Held off in the handler: a terminal that kelvoma lost to another group
  // between the test and the change then takes the change, and kelvoma is
  // not stopped on its way out.
  sigaddset(&guard.sa_mask, SIGTTOU);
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
