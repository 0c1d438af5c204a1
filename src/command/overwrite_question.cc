#include "command/overwrite_question.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "command/write_all.h"
#include "common/coverage_counters.h"
#include "common/key_framing.h"

namespace kelvoma::command {

namespace {

// The signals that stop or end the program while it waits for the key. Kept
// in static storage for their handler, which restores the terminal.
constexpr int kWatchedSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP};
constexpr int kWatchedCount = sizeof kWatchedSignals / sizeof kWatchedSignals[0];
struct termios savedSettings;
struct termios keySettings;
volatile sig_atomic_t terminalFd = -1;
struct sigaction previousActions[kWatchedCount];
bool replaced[kWatchedCount];
struct sigaction previousContinue;
bool continueReplaced = false;
// The question on the terminal while its answer is awaited, shown again
// when the program is continued after a stop.
const char* volatile shownQuestion = nullptr;
volatile std::size_t shownQuestionSize = 0;

/// Whether this process group holds the foreground of the terminal asked on.
bool holdsTerminal(int fd) { return fd >= 0 && tcgetpgrp(fd) == getpgrp(); }

/// Continued after a stop (the suspend key, then `fg`): back to single keys
/// and the question shown again, as a shell shows its prompt again, but only
/// once this process group holds the terminal again (a `bg` leaves it to the
/// read's own stop).
void showAgain(int) {
  const int saved = errno;
  const int fd = terminalFd;
  if (holdsTerminal(fd)) {
    tcsetattr(fd, TCSANOW, &keySettings);
    if (shownQuestion != nullptr) writeAll(fd, {shownQuestion, shownQuestionSize});
  }
  errno = saved;
}

void putBackAndPass(int signal) {
  const int saved = errno;
  // Once the shell has taken the terminal back (the suspend key stops the
  // whole job, and the shell may see another process of it stop first), it
  // puts back its own settings; a change from the background would stop
  // this program inside the handler, SIGTTOU being held off here.
  if (holdsTerminal(terminalFd)) tcsetattr(terminalFd, TCSANOW, &savedSettings);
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
  // Held off in its own handler, the signal is delivered here.
  writeCoverageCounters();
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  // Only a stop returns here, once the program is continued; showAgain,
  // held off until now, sets the keys up again.
  sigaction(signal, &mine, nullptr);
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
    sigaddset(&handler.sa_mask, SIGCONT);
    sigaddset(&handler.sa_mask, SIGTTOU);
    struct sigaction continued = handler;
    continued.sa_handler = showAgain;
    continueReplaced = sigaction(SIGCONT, &continued, &previousContinue) == 0;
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
    if (continueReplaced) sigaction(SIGCONT, &previousContinue, nullptr);
    continueReplaced = false;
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

/// How long the rest of a key may take to arrive: the bytes of one escape
/// sequence come together, a key typed by hand after Esc comes later.
constexpr int kKeyGapMilliseconds = 100;

bool moreWithin(int fd, int milliseconds) {
  struct pollfd ready = {fd, POLLIN, 0};
  int count;
  while ((count = poll(&ready, 1, milliseconds)) < 0 && errno == EINTR) {
  }
  return count == 1 && (ready.revents & (POLLIN | POLLHUP)) != 0;
}

/// The keys of `fd`, each one read whole, one byte at a time, so that no
/// byte of the next key is taken from the terminal. A key whose rest does not
/// come in time is what came of it; the byte that shows a key has ended
/// without being part of it is kept for the next key.
class KeyReader {
 public:
  explicit KeyReader(int fd) : fd_(fd) {}

  /// The next key; false at the end of input with nothing read.
  bool next(std::string& key) {
    key = std::move(next_);
    next_.clear();
    if (key.empty()) {
      std::optional<char> byte = readByte(fd_);
      if (!byte) return false;
      key += *byte;
    }
    while (keyLength(key) == 0 && moreWithin(fd_, kKeyGapMilliseconds)) {
      std::optional<char> byte = readByte(fd_);
      if (!byte) break;
      key += *byte;
    }
    const std::size_t length = keyLength(key);
    if (length > 0 && length < key.size()) {
      next_ = key.substr(length);
      key.resize(length);
    }
    return true;
  }

 private:
  int fd_;
  std::string next_;
};

std::optional<Answer> answerOf(std::string_view key) {
  if (key.size() != 1) return std::nullopt;
  switch (key.front()) {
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

/// The terminal a question is asked on, as the header says; closed when it
/// goes.
class QuestionTerminal {
 public:
  QuestionTerminal() {
    fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    owned_ = fd_ >= 0;
    if (!owned_ && isatty(STDIN_FILENO) == 1 &&
        (fcntl(STDIN_FILENO, F_GETFL) & O_ACCMODE) == O_RDWR)
      fd_ = STDIN_FILENO;
    // Only the controlling terminal while this process group holds its
    // foreground is this program's to ask on. tcgetpgrp fails (ENOTTY) on a
    // terminal of another session: its foreground belongs to someone else.
    if (fd_ >= 0 && tcgetpgrp(fd_) != getpgrp()) release();
  }
  ~QuestionTerminal() { release(); }
  QuestionTerminal(const QuestionTerminal&) = delete;
  QuestionTerminal& operator=(const QuestionTerminal&) = delete;

  int fd() const { return fd_; }

 private:
  void release() {
    if (owned_) close(fd_);
    owned_ = false;
    fd_ = -1;
  }
  int fd_ = -1;
  bool owned_ = false;
};

}  // namespace

AnswerKey readAnswer(int fd, const std::function<void()>& ask) {
  KeyMode mode(fd);
  // Type-ahead never answers a question it was not typed for.
  if (mode.active()) tcflush(fd, TCIFLUSH);
  if (ask) ask();
  KeyReader keys(fd);
  std::string key;
  // An answer is one byte read on its own, so nothing of a next key has been
  // read when it comes.
  while (keys.next(key)) {
    // On a terminal Ctrl-D and Ctrl-Z say No, as the end of input does.
    if (mode.active() && (key == "\x04" || key == "\x1a")) break;
    if (std::optional<Answer> answer = answerOf(key)) return {*answer, key.front()};
  }
  return {};
}

std::optional<AnswerKey> askOnTerminal(std::string_view question) {
  QuestionTerminal terminal;
  if (terminal.fd() < 0) return std::nullopt;
  bool asked = true;
  AnswerKey answer = readAnswer(terminal.fd(), [&] {
    asked = writeAll(terminal.fd(), question);
    shownQuestionSize = question.size();
    shownQuestion = question.data();
  });
  shownQuestion = nullptr;
  // A question that could not be shown was not asked: its end of input is
  // no one's No.
  if (!asked) return std::nullopt;
  std::string shown;
  if (answer.key != 0) shown += answer.key;
  // The answer stands even when the terminal no longer takes it.
  writeAll(terminal.fd(), shown + "\n");
  return answer;
}

bool canAskOnTerminal() {
  QuestionTerminal terminal;
  return terminal.fd() >= 0;
}

}  // namespace kelvoma::command
