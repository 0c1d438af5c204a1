// Starting real programs through the POSIX processes: each is waited for
// and whether it failed is told; one that cannot start gives its error; the
// program's own interrupt handler is back afterwards.
#include "platform/posix/processes.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

namespace kelvoma::platform {
namespace {

extern "C" void noteInterrupt(int) {}

TEST(PosixProcessesTest, RealProgramsAreWaitedForAndTheirFailureTold) {
  const std::string plain = ::testing::TempDir() + "kelvoma-not-executable";
  FILE* file = std::fopen(plain.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  const struct {
    const char* name;
    std::string path;
    std::vector<std::string> arguments;
    ErrorNumber startError;
    bool failed;
  } cases[] = {
      {"success", "/bin/sh", {"-c", "exit 0"}, 0, false},
      {"failure status", "/bin/sh", {"-c", "exit 3"}, 0, true},
      {"killed by a signal", "/bin/sh", {"-c", "kill -TERM $$"}, 0, true},
      {"missing", "/nonexistent/kelvoma-command", {}, 5, false},
      {"a directory", "/", {}, 5, false},
      {"not executable", plain, {}, 5, false},
  };
  struct sigaction mine {
  }, before{};
  mine.sa_handler = noteInterrupt;
  sigemptyset(&mine.sa_mask);
  sigaction(SIGINT, &mine, &before);
  // A caller that ignores SIGCHLD would have the child reaped unseen.
  struct sigaction childBefore {};
  struct sigaction ignoreChild {};
  ignoreChild.sa_handler = SIG_IGN;
  sigemptyset(&ignoreChild.sa_mask);
  sigaction(SIGCHLD, &ignoreChild, &childBefore);
  PosixProcesses processes("kelvoma");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = processes.runAndWait(c.path, c.arguments);
    EXPECT_EQ(run.startError, c.startError);
    EXPECT_EQ(run.failed, c.failed);
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, noteInterrupt);
  }
  sigaction(SIGINT, &before, nullptr);
  sigaction(SIGCHLD, &childBefore, nullptr);
  std::remove(plain.c_str());
}

}  // namespace
}  // namespace kelvoma::platform
