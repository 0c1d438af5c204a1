#include "command/temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <random>

#include "common/coverage_counters.h"

namespace kelvoma::command {

namespace {

// Every signal whose default action ends the process, but SIGKILL, which no
// handler sees: from a terminal, another process, a limit (SIGXCPU), a timer,
// or a fault of the process itself.
// The ones that only some systems have are there where the system names them.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
constexpr const char kTemporaryPrefix[] = ".kelvoma-copy-";

/// Calls `use` with every signal that ends the process, real-time ones too.
template <typename Use>
void forEachEndingSignal(Use use) {
  for (int signal : kEndingSignals) use(signal);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) use(signal);
#endif
}

// ------------------------------------------------ the named temporary file

// The named temporary file while it exists, for the handler that removes it
// when a signal ends the copy. Kept in static storage: the handler may use
// nothing else.
char pendingName[256];
volatile sig_atomic_t pendingDirectory = -1;

void removePendingAndDie(int signal) {
  if (pendingDirectory >= 0) unlinkat(pendingDirectory, pendingName, 0);
  struct sigaction standard;
  std::memset(&standard, 0, sizeof standard);
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  raise(signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  // Held off in its own handler, the signal is delivered here.
  writeCoverageCounters();
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + signal);
}

}  // namespace

SignalBlock::SignalBlock() {
  sigset_t blocked;
  sigemptyset(&blocked);
  forEachEndingSignal([&](int signal) { sigaddset(&blocked, signal); });
  sigprocmask(SIG_BLOCK, &blocked, &previous_);
}

SignalBlock::~SignalBlock() {
  int saved = errno;
  sigprocmask(SIG_SETMASK, &previous_, nullptr);
  errno = saved;
}

namespace {

/// A number for a new name: the system's random source where it answers,
/// else a generator seeded with the time and the process. A C++ library may
/// read the source from a file (libc++ opens /dev/urandom), and an open that
/// fails must not end the copy; that a name is new is O_EXCL's to make sure
/// of, not this number's.
unsigned nameNumber() {
  try {
    static std::random_device random;
    return static_cast<unsigned>(random());
  } catch (const std::exception&) {
    static std::minstd_rand fallback(static_cast<unsigned>(std::time(nullptr)) ^
                                     (static_cast<unsigned>(getpid()) << 16));
    return static_cast<unsigned>(fallback());
  }
}

}  // namespace

std::string temporaryName() {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%08x", nameNumber());
  return std::string(kTemporaryPrefix) + suffix;
}

void CleanupHandlers::install() {
  struct sigaction cleanup;
  std::memset(&cleanup, 0, sizeof cleanup);
  cleanup.sa_handler = removePendingAndDie;
  sigemptyset(&cleanup.sa_mask);
  forEachEndingSignal([&](int signal) { sigaddset(&cleanup.sa_mask, signal); });
  forEachEndingSignal([&](int signal) {
    if (signal >= kSignals || replaced_[signal]) return;
    struct sigaction current;
    if (sigaction(signal, nullptr, &current) != 0) return;
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) return;
    if (sigaction(signal, &cleanup, &saved_[signal]) == 0) replaced_[signal] = true;
  });
}

void CleanupHandlers::restore() {
  for (int signal = 0; signal < kSignals; ++signal) {
    if (replaced_[signal]) sigaction(signal, &saved_[signal], nullptr);
    replaced_[signal] = false;
  }
}

void notePending(int directory, const std::string& name) {
  std::memcpy(pendingName, name.c_str(), name.size() + 1);
  pendingDirectory = directory;
}

void forgetPending() { pendingDirectory = -1; }

}  // namespace kelvoma::command
