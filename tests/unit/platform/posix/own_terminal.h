// A pseudo-terminal for the tests of the backend's terminal rules: a child
// process makes it its controlling terminal in a session of its own (its
// standard descriptors on it, its group in the foreground), may hand the
// foreground to another process group of that session, and then does the
// work under test. The test types into the terminal, reads what was written
// there and sees whether the child ended or was stopped, as a program is
// stopped that reads or sets a terminal it does not hold.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace kelvoma::platform {

class OwnTerminal {
 public:
  enum class End { exited, stopped, hung };

  OwnTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    if (const char* name = ptsname(master_)) slaveName_ = name;
    // Kept open, so that the terminal and its queue outlive the child.
    slave_ = ::open(slaveName_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // No line editing and no echo: each key typed counts as queued at once,
    // and nothing typed shows among what the child wrote. A read returns at
    // once (VMIN 0), so that a key mode left in place shows.
    termios keys{};
    if (slave_ >= 0 && tcgetattr(slave_, &keys) == 0) {
      keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
      keys.c_cc[VMIN] = 0;
      keys.c_cc[VTIME] = 0;
      tcsetattr(slave_, TCSANOW, &keys);
    }
  }
  ~OwnTerminal() {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);  // and with it the job (PR_SET_PDEATHSIG)
      ::waitpid(child_, nullptr, 0);
    }
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  OwnTerminal(const OwnTerminal&) = delete;
  OwnTerminal& operator=(const OwnTerminal&) = delete;

  bool ready() const { return slave_ >= 0; }

  /// Keys typed, waiting in the terminal's queue for a reader.
  void type(std::string_view keys) const {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    // The bytes reach the queue on the terminal's side in their own time.
    for (int i = 0; i < 1000 && queued() < static_cast<int>(keys.size()); ++i) nap();
  }
  /// The terminal's local flags (echo, line editing, signals) and the
  /// least a read waits for (VMIN), now.
  std::pair<tcflag_t, cc_t> keySettings() const {
    termios now{};
    if (tcgetattr(slave_, &now) != 0) return {};
    return {now.c_lflag, now.c_cc[VMIN]};
  }
  int queued() const {
    int count = 0;
    return ::ioctl(slave_, FIONREAD, &count) == 0 ? count : -1;
  }
  /// Everything written to the terminal so far that was not read before.
  std::string written() const {
    std::string got;
    char buffer[4096];
    for (ssize_t count; (count = ::read(master_, buffer, sizeof buffer)) > 0;)
      got.append(buffer, static_cast<std::size_t>(count));
    return got;
  }

  /// Runs `work` in a child whose controlling terminal this is, with TERM
  /// set to xterm, its standard descriptors on the terminal and its group in
  /// the foreground; with `lost`, another process group of its session holds
  /// the foreground first. How the child ended, within a deadline generous
  /// for a busy machine. The child's group has the session's leader for a
  /// parent, as a shell's job has the shell: the kernel stops it for what it
  /// may not do in the background, instead of failing the call as it does in
  /// an orphaned group.
  End run(const std::function<void()>& work, bool lost) {
    child_ = ::fork();
    if (child_ < 0) return End::hung;
    if (child_ == 0) _exit(leadSession(work, lost));
    const timespec start = now();
    for (;;) {
      int status = 0;
      const pid_t done = ::waitpid(child_, &status, WNOHANG);
      if (done == child_) {
        child_ = -1;
        if (!WIFEXITED(status)) return End::hung;
        return WEXITSTATUS(status) == 0          ? End::exited
               : WEXITSTATUS(status) == kStopped ? End::stopped
                                                 : End::hung;
      }
      if (now().tv_sec - start.tv_sec > 30) return End::hung;
      nap();
    }
  }

  /// A process group of the caller's session that sleeps until the caller
  /// ends is made the foreground group of the terminal on `fd` (a call of
  /// the group that holds it).
  static void handForegroundAway(int fd) {
    const pid_t parent = ::getpid();
    const pid_t other = ::fork();
    if (other == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) _exit(0);
      ::setpgid(0, 0);
      for (;;) ::pause();
    }
    ::setpgid(other, other);
    if (other < 0 || ::tcsetpgrp(fd, other) != 0) _exit(121);
  }

 private:
  static constexpr int kStopped = 3;

  /// The session's leader: starts the job that does `work` and says how it
  /// ended (0 done, kStopped stopped, anything else a failure).
  int leadSession(const std::function<void()>& work, bool lost) {
    ::setsid();
    const int fd = ::open(slaveName_.c_str(), O_RDWR);
    int go[2];
    if (fd < 0 || ::pipe(go) != 0) return 120;
    const pid_t job = ::fork();
    if (job == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::setpgid(0, 0);
      char started = 0;
      if (::read(go[0], &started, 1) != 1) _exit(123);
      for (int standard = 0; standard < 3; ++standard) ::dup2(fd, standard);
      ::setenv("TERM", "xterm", 1);
      work();
      _exit(0);
    }
    ::setpgid(job, job);
    if (lost) {
      handForegroundAway(fd);
    } else if (::tcsetpgrp(fd, job) != 0) {
      return 121;
    }
    if (::write(go[1], "g", 1) != 1) return 124;
    int status = 0;
    while (::waitpid(job, &status, WUNTRACED) < 0) {
    }
    if (WIFSTOPPED(status)) {
      ::kill(job, SIGKILL);
      ::waitpid(job, nullptr, 0);
      return kStopped;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 125;
  }

  static timespec now() {
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC, &at);
    return at;
  }
  static void nap() {
    timespec tick{0, 1'000'000};
    nanosleep(&tick, nullptr);
  }
  int master_ = -1;
  int slave_ = -1;
  std::string slaveName_;
  pid_t child_ = -1;
};

}  // namespace kelvoma::platform
