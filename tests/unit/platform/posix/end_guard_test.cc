// The end guard: a program that dies of a crash or of the interrupt key
// with the keyboard watch withdrawn still puts the display back first.
#include "platform/posix/end_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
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

/// What the end guard wrote to the file standing in for the display; the
/// file is removed.
std::string takeGuardOutput(const std::string& path) {
  std::string got;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[64];
    got.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
    std::fclose(file);
  }
  std::remove(path.c_str());
  return got;
}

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
    const std::string path = ::testing::TempDir() + "kelvoma-end-guard-" + std::to_string(getpid());
    EXPECT_EXIT(
        {
          signal(SIGINT, SIG_DFL);  // as a shell leaves it for a job in the foreground
          int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
          endGuardSetTerminal(fd, -1);
          endGuardDisplayInUse(true);
          installEndGuards();
          c.trigger();
        },
        ::testing::KilledBySignal(c.signal), "");
    EXPECT_EQ(takeGuardOutput(path), kDisplayPutBack);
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

}  // namespace
}  // namespace kelvoma::platform
