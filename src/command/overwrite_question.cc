#include "command/overwrite_question.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace kelvoma::command {

namespace {

std::optional<Answer> answerOf(char key) {
  switch (key) {
    case 'y':
    case 'Y':
      return Answer::yes;
    case 'n':
    case 'N':
      return Answer::no;
    case 'a':
    case 'A':
      return Answer::all;
    default:
      return std::nullopt;
  }
}

// The signals that stop or end the program while it waits for the key. Kept
// in static storage for their handler, which restores the terminal.
constexpr int kWatchedSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP};
constexpr int kWatchedCount = sizeof kWatchedSignals / sizeof kWatchedSignals[0];
struct termios savedSettings;
struct termios keySettings;
volatile sig_atomic_t terminalFd = -1;
struct sigaction previousActions[kWatchedCount];
bool replaced[kWatchedCount];

void putBackAndPass(int signal) {
  const int saved = errno;
  if (terminalFd >= 0) tcsetattr(terminalFd, TCSANOW, &savedSettings);
  struct sigaction standard;
  std::memset(&standard, 0, sizeof standard);
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  struct sigaction mine;
  sigaction(signal, &standard, &mine);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  raise(signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  // Only a stop returns here, once the program is continued: wait for the
  // key again as before.
  sigaction(signal, &mine, nullptr);
  if (terminalFd >= 0) tcsetattr(terminalFd, TCSANOW, &keySettings);
  errno = saved;
}

/// The terminal set to deliver single keys without echo, and put back when it goes.
class KeyMode {
 public:
  explicit KeyMode(int fd) {
    if (tcgetattr(fd, &savedSettings) != 0) return;
    keySettings = savedSettings;
    keySettings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keySettings.c_cc[VMIN] = 1;
    keySettings.c_cc[VTIME] = 0;
    struct sigaction handler;
    std::memset(&handler, 0, sizeof handler);
    handler.sa_handler = putBackAndPass;
    sigemptyset(&handler.sa_mask);
    for (int signal : kWatchedSignals) sigaddset(&handler.sa_mask, signal);
    for (int i = 0; i < kWatchedCount; ++i) {
      struct sigaction current;
      replaced[i] = false;
      if (sigaction(kWatchedSignals[i], nullptr, &current) != 0) continue;
      // A signal ignored by whoever started the program stays ignored.
      if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
      replaced[i] = sigaction(kWatchedSignals[i], &handler, &previousActions[i]) == 0;
    }
    terminalFd = fd;
    if (tcsetattr(fd, TCSANOW, &keySettings) != 0) {
      restore();
      return;
    }
    active_ = true;
  }
  ~KeyMode() {
    if (active_) restore();
  }
  KeyMode(const KeyMode&) = delete;
  KeyMode& operator=(const KeyMode&) = delete;

  bool active() const { return active_; }

 private:
  void restore() {
    tcsetattr(terminalFd, TCSANOW, &savedSettings);
    terminalFd = -1;
    for (int i = 0; i < kWatchedCount; ++i) {
      if (replaced[i]) sigaction(kWatchedSignals[i], &previousActions[i], nullptr);
      replaced[i] = false;
    }
  }
  bool active_ = false;
};

/// One byte from `fd`; none at the end of input or on an error.
std::optional<char> readByte(int fd) {
  for (;;) {
    char byte;
    ssize_t count = read(fd, &byte, 1);
    if (count == 1) return byte;
    if (count < 0 && errno == EINTR) continue;
    return std::nullopt;
  }
}

}  // namespace

AnswerKey readAnswer(int fd, const std::function<void()>& ask) {
  KeyMode mode(fd);
  if (ask) ask();
  for (;;) {
    std::optional<char> key = readByte(fd);
    // The end of input, and on a terminal Ctrl-D and Ctrl-Z, say No.
    if (!key || (mode.active() && (*key == 4 || *key == 26))) return {};
    std::optional<Answer> answer = answerOf(*key);
    if (!answer) continue;
    // An Enter typed with the key belongs to the answer.
    struct pollfd ready = {fd, POLLIN, 0};
    if (mode.active() && poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0) {
      char next;
      if (read(fd, &next, 1) == 1 && next != '\r' && next != '\n') {
        // Typed ahead: it is lost, as a key typed during the question in DOS.
      }
    }
    return {*answer, *key};
  }
}

}  // namespace kelvoma::command
