#include "platform/posix/keyboard.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/key_framing.h"
#include "platform/posix/foreground.h"
#include "platform/posix/signal_wait.h"
#include "platform/posix/terminal.h"

namespace kelvoma::platform {
namespace {

enum class KeyRead { key, interrupted, gone };

/// How often a pause with type-ahead queued looks whether a key came.
constexpr long kTypeAheadTickNs = 20'000'000;

/// True when another byte can be read from `fd` at once.
bool byteWaiting(int fd) {
  pollfd wait{fd, POLLIN, 0};
  return ::poll(&wait, 1, 0) > 0 && (wait.revents & POLLIN);
}

/// Reads exactly one key from a terminal in key mode (VMIN 1): one byte, or
/// the bytes of one escape sequence or one UTF-8 character that came with
/// it, framed as keyLength frames them. Whatever was typed after that key
/// stays queued, but for the byte that shows a broken sequence has ended,
/// which cannot go back once read.
KeyRead readOneKey(int fd) {
  char byte = 0;
  ssize_t got = ::read(fd, &byte, 1);
  if (got < 0) return errno == EINTR || errno == EAGAIN ? KeyRead::interrupted : KeyRead::gone;
  if (got == 0) return KeyRead::gone;
  // Escape alone is the Escape key; with more bytes at once, a sequence.
  std::string key(1, byte);
  while (keyLength(key) == 0 && byteWaiting(fd) && ::read(fd, &byte, 1) == 1) key += byte;
  return KeyRead::key;
}

/// Keys one at a time, no echo, signal keys on; `before` gets the settings
/// to put back afterwards.
bool enterKeyMode(int keysFd, termios& before) {
  if (keysFd < 0 || tcgetattr(keysFd, &before) != 0) return false;
  termios keys = before;
  keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  keys.c_lflag |= ISIG;
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  tcsetattr(keysFd, TCSANOW, &keys);
  return true;
}

void leaveKeyMode(int keysFd, const termios& before) { tcsetattr(keysFd, TCSANOW, &before); }

}  // namespace

// Keys are read, and discarded, only from a terminal whose foreground
// kelvoma holds: another group's keys are that group's.
void PosixKeyboard::discardTypeAhead() {
  if (holdsForeground(keysFd_)) tcflush(keysFd_, TCIFLUSH);
}

void PosixKeyboard::waitForKey() {
  termios before{};
  if (!holdsForeground(keysFd_) || !enterKeyMode(keysFd_, before)) return;
  while (readOneKey(keysFd_) == KeyRead::interrupted) {
  }
  leaveKeyMode(keysFd_, before);
}

bool PosixKeyboard::waitForKeyOrAttention(const std::atomic<bool>& attention) {
  sigset_t watched, previous;
  sigemptyset(&watched);
  sigaddset(&watched, SIGINT);
  sigaddset(&watched, SIGTSTP);
  sigaddset(&watched, SIGQUIT);
  sigprocmask(SIG_BLOCK, &watched, &previous);
  termios before{};
  const bool entered = holdsForeground(keysFd_) && enterKeyMode(keysFd_, before);
  bool keys = entered;
  bool gotKey = false;
  // Keys typed before the pause stay queued for whoever reads the terminal
  // next; they are not the key that ends it. While they are there, the next
  // key typed ends the pause and stays queued behind them.
  int typedBefore = keys ? queuedBytes(keysFd_) : 0;
  while (typedBefore > 0 && !attention.load()) {
    timespec tick{0, kTypeAheadTickNs};
    waitWithSignalsLetThrough(nullptr, 0, &tick, previous);
    int queued = queuedBytes(keysFd_);
    if (queued > typedBefore) {
      gotKey = true;
      break;
    }
    typedBefore = queued;  // someone else read them meanwhile
  }
  while (!gotKey && !attention.load()) {
    pollfd readable{keys ? keysFd_ : -1, POLLIN, 0};
    // Signals are let through only while waiting, so none slips in between
    // the test of `attention` and the wait.
    int ready = waitWithSignalsLetThrough(&readable, 1, nullptr, previous);
    if (ready > 0 && keys && (readable.revents & (POLLIN | POLLHUP | POLLERR))) {
      KeyRead got = readOneKey(keysFd_);
      if (got == KeyRead::key) {
        gotKey = true;
        break;
      }
      if (got == KeyRead::gone) keys = false;  // the terminal hung up: wait for signals alone
    }
  }
  if (entered) leaveKeyMode(keysFd_, before);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return gotKey;
}

}  // namespace kelvoma::platform
