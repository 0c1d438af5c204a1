#include "command/temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace kelvoma::command {

namespace {

// The signals that end the interpreter from a terminal or another process;
// SIGQUIT comes from the quit key, which kelvoma itself ignores meanwhile.
constexpr int kCleanupSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr int kCleanupSignalCount = sizeof kCleanupSignals / sizeof kCleanupSignals[0];
constexpr const char kTemporaryPrefix[] = ".kelvoma-copy-";
static_assert(kCleanupSignalCount == 4);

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
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + signal);
}

/// Holds back the cleanup signals while a temporary name changes hands, so

}  // namespace

SignalBlock::SignalBlock() {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int signal : kCleanupSignals) sigaddset(&blocked, signal);
  sigprocmask(SIG_BLOCK, &blocked, &previous_);
}

SignalBlock::~SignalBlock() {
  int saved = errno;
  sigprocmask(SIG_SETMASK, &previous_, nullptr);
  errno = saved;
}

std::string temporaryName() {
  static std::random_device random;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
  return std::string(kTemporaryPrefix) + suffix;
}

void CleanupHandlers::install() {
  struct sigaction cleanup;
  std::memset(&cleanup, 0, sizeof cleanup);
  cleanup.sa_handler = removePendingAndDie;
  sigemptyset(&cleanup.sa_mask);
  for (int signal : kCleanupSignals) sigaddset(&cleanup.sa_mask, signal);
  for (int i = 0; i < kCleanupSignalCount; ++i) {
    struct sigaction current;
    if (replaced_[i] || sigaction(kCleanupSignals[i], nullptr, &current) != 0) continue;
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
    if (sigaction(kCleanupSignals[i], &cleanup, &saved_[i]) == 0) replaced_[i] = true;
  }
}

void CleanupHandlers::restore() {
  for (int i = 0; i < kCleanupSignalCount; ++i) {
    if (replaced_[i]) sigaction(kCleanupSignals[i], &saved_[i], nullptr);
    replaced_[i] = false;
  }
}

void notePending(int directory, const std::string& name) {
  std::memcpy(pendingName, name.c_str(), name.size() + 1);
  pendingDirectory = directory;
}

void forgetPending() { pendingDirectory = -1; }

}  // namespace kelvoma::command
