#include "platform/posix/foreground.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <initializer_list>

#include "platform/posix/end_guard.h"

namespace kelvoma::platform {
namespace {

std::atomic<bool> ownGroup{false};

/// Whether a SIGTTOU sent to kelvoma would stop it: not ignored, not blocked.
bool stopSignalStops() {
  struct sigaction found {};
  sigset_t blocked;
  if (sigaction(SIGTTOU, nullptr, &found) != 0 || found.sa_handler == SIG_IGN) return false;
  if (sigprocmask(SIG_BLOCK, nullptr, &blocked) != 0 || sigismember(&blocked, SIGTTOU))
    return false;
  return found.sa_handler == SIG_DFL;
}

/// Holds signals off for the lifetime of the object. SIGTTOU: a change of
/// the foreground group from a group that is not (or no longer) in the
/// foreground is then made instead of stopping kelvoma. The ending signals:
/// the end guard learns of the change before any of them can end kelvoma.
class SignalsHeld {
 public:
  SignalsHeld(std::initializer_list<int> signals) {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : signals) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

/// A shell without job control starts a job in the background (`kelvoma &`
/// in a script) in the script's own group with the interrupt key ignored:
/// such a job must not take the terminal from the script.
bool startedInTheBackground() {
  struct sigaction found {};
  return sigaction(SIGINT, nullptr, &found) == 0 && found.sa_handler == SIG_IGN;
}

int openControllingTerminal() {
  int fd;
  do fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

void waitForTheForeground() {
  const int fd = openControllingTerminal();
  if (fd < 0) return;  // no controlling terminal: no job control either
  for (int round = 0; round < 50; ++round) {
    const pid_t foreground = tcgetpgrp(fd);
    if (foreground < 0 || foreground == getpgrp() || !stopSignalStops()) break;
    ::kill(0, SIGTTOU);
    timespec tick{0, 10'000'000};
    nanosleep(&tick, nullptr);
  }
  ::close(fd);
}

bool holdsForeground(int fd) {
  if (fd < 0) return false;
  const int saved = errno;
  // A terminal that is not this session's controlling terminal (ENOTTY: a
  // run started with setsid, or output sent to another terminal) has a
  // foreground of its own that kelvoma cannot see: it is not kelvoma's.
  const bool ours = tcgetpgrp(fd) == getpgrp();
  errno = saved;
  return ours;
}

ForegroundHold::ForegroundHold() {
  ttyFd_ = openControllingTerminal();
  if (ttyFd_ < 0) return;  // no controlling terminal: no job control either
  const pid_t group = getpgrp();
  // A job of its own already, or a background job of a script.
  if (tcgetpgrp(ttyFd_) != group || group == getpid() || startedInTheBackground()) return;
  SignalsHeld held{SIGTTOU, SIGTERM, SIGHUP, SIGINT, SIGQUIT};
  if (setpgid(0, 0) != 0) return;
  if (tcsetpgrp(ttyFd_, getpid()) != 0) {
    setpgid(0, group);  // back where it was: the keys reach it as before
    return;
  }
  previousGroup_ = group;
  ownGroup.store(true);
  endGuardHandBackForeground(ttyFd_, group);
}

ForegroundHold::~ForegroundHold() {
  if (previousGroup_ > 0) {
    SignalsHeld held{SIGTTOU};
    // Given back before the end guard forgets it: a signal in between finds
    // kelvoma in the background and leaves the terminal alone.
    tcsetpgrp(ttyFd_, previousGroup_);
    endGuardHandBackForeground(-1, -1);
    ownGroup.store(false);
  }
  if (ttyFd_ >= 0) ::close(ttyFd_);
}

bool foregroundGroupIsOwn() { return ownGroup.load(); }

}  // namespace kelvoma::platform
