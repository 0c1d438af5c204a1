// The end guard: a program that dies of a crash or of the interrupt key
// with the keyboard watch withdrawn still puts the display back first.
#include "platform/posix/end_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kelvoma::platform {
namespace {

// What the end guard writes to the display: colours off, scroll region
// reset with the cursor kept where it is, cursor shown.
constexpr const char* kDisplayPutBack =
    "\x1b[0m\x1b"
    "7\x1b[r\x1b"
    "8\x1b[?25h";

/// A pseudo-terminal for the dying child to make its controlling terminal
/// in a session of its own: the end guard touches only a terminal whose
/// foreground the program holds.
class Display {
 public:
  Display() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* name = ptsname(master_);
    if (name != nullptr) slaveName_ = name;
  }
  ~Display() {
    if (master_ >= 0) ::close(master_);
  }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  /// In the child: a session of its own with this terminal as its
  /// controlling terminal, its group in the foreground; the descriptor.
  int takeAsControllingTerminal() const {
    ::setsid();
    return ::open(slaveName_.c_str(), O_RDWR);
  }
  /// What the child wrote to the terminal.
  std::string written() const {
    std::string got;
    char buffer[64];
    for (;;) {
      pollfd ready{master_, POLLIN, 0};
      if (::poll(&ready, 1, 0) <= 0 || !(ready.revents & POLLIN)) break;
      const ssize_t count = ::read(master_, buffer, sizeof buffer);
      if (count <= 0) break;
      got.append(buffer, static_cast<std::size_t>(count));
    }
    return got;
  }
  bool ready() const { return !slaveName_.empty(); }

 private:
  int master_ = -1;
  std::string slaveName_;
};

// Deep enough to run out of any stack; the depth comes from outside so
// that the recursion cannot be folded away.
volatile int depthSource = 1 << 30;

int deepen(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth == 0) return frame[0];
  return deepen(depth - 1) + frame[0];
}

// The interrupt key counts because, with the keyboard watch withdrawn
// (around the interpreter run, at the very end), it is not the watch's.
TEST(EndGuardDeathTest, SuddenEndsStillPutTheDisplayBack) {
  const struct {
    const char* name;
    int signal;
    void (*trigger)();
  } cases[] = {
      {"stack overflow", SIGSEGV, [] { std::printf("%d\n", deepen(depthSource)); }},
      {"interrupt key with the watch withdrawn", SIGINT, [] { raise(SIGINT); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Display display;
    ASSERT_TRUE(display.ready());
    EXPECT_EXIT(
        {
          signal(SIGINT, SIG_DFL);  // as a shell leaves it for a job in the foreground
          const int fd = display.takeAsControllingTerminal();
          endGuardSetTerminal(fd, -1);
          endGuardDisplayInUse(true);
          installEndGuards();
          c.trigger();
        },
        ::testing::KilledBySignal(c.signal), "");
    EXPECT_EQ(display.written(), kDisplayPutBack);
  }
}

// Started with an end signal ignored, as nohup and a script's `&` start a
// program: that signal stays ignored (it neither ends kelvoma nor runs the
// guard), while the end signals the caller left alone are guarded.
TEST(EndGuardDeathTest, ASignalTheCallerIgnoredStaysIgnored) {
  for (int ignored : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(ignored));
    EXPECT_EXIT(
        {
          for (int other : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) signal(other, SIG_DFL);
          signal(ignored, SIG_IGN);
          installEndGuards();
          for (int other : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
            struct sigaction now {};
            sigaction(other, nullptr, &now);
            if ((now.sa_handler == SIG_IGN) != (other == ignored)) std::exit(1);
            if (other != ignored && now.sa_handler == SIG_DFL) std::exit(2);
          }
          raise(ignored);
          std::exit(3);  // still running
        },
        ::testing::ExitedWithCode(3), "");
  }
}

// Asked to tell its ends, kelvoma says on standard error which signal ended
// it, an end or a crash, and still dies of that signal.
TEST(EndGuardDeathTest, EachEndIsToldByItsSignal) {
  // Standard error whole, as a regular expression.
  const struct {
    int signal;
    const char* said;
  } cases[] = {
      {SIGTERM, "^kelvoma: ended by SIGTERM\n$"},
      {SIGHUP, "^kelvoma: ended by SIGHUP\n$"},
      {SIGINT, "^kelvoma: ended by SIGINT\n$"},
      {SIGQUIT, "^kelvoma: ended by SIGQUIT\n$"},
      {SIGSEGV, "^kelvoma: crashed \\(SIGSEGV\\)\n$"},
      {SIGBUS, "^kelvoma: crashed \\(SIGBUS\\)\n$"},
      {SIGFPE, "^kelvoma: crashed \\(SIGFPE\\)\n$"},
      {SIGILL, "^kelvoma: crashed \\(SIGILL\\)\n$"},
      {SIGABRT, "^kelvoma: crashed \\(SIGABRT\\)\n$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    EXPECT_EXIT(
        {
          for (int end : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) signal(end, SIG_DFL);
          endGuardTellEnds(true);
          installEndGuards();
          raise(c.signal);
        },
        ::testing::KilledBySignal(c.signal), c.said);
  }
}

}  // namespace
}  // namespace kelvoma::platform
