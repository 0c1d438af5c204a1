// Starting real programs through the POSIX processes: each is waited for
// and its exit status ignored; one that cannot start gives its error; the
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

TEST(PosixProcessesTest, RealProgramsAreWaitedForAndTheirStatusIgnored) {
  const std::string plain = ::testing::TempDir() + "kelvoma-not-executable";
  FILE* file = std::fopen(plain.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  const struct {
    const char* name;
    std::string path;
    std::vector<std::string> arguments;
    ErrorNumber result;
  } cases[] = {
      {"success", "/bin/sh", {"-c", "exit 0"}, 0},
      {"failure status", "/bin/sh", {"-c", "exit 3"}, 0},
      {"killed by a signal", "/bin/sh", {"-c", "kill -TERM $$"}, 0},
      {"missing", "/nonexistent/kelvoma-command", {}, 5},
      {"a directory", "/", {}, 5},
      {"not executable", plain, {}, 5},
  };
  struct sigaction mine {
  }, before{};
  mine.sa_handler = noteInterrupt;
  sigemptyset(&mine.sa_mask);
  sigaction(SIGINT, &mine, &before);
  PosixProcesses processes("kelvoma");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(processes.runAndWait(c.path, c.arguments), c.result);
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, noteInterrupt);
  }
  sigaction(SIGINT, &before, nullptr);
  std::remove(plain.c_str());
}

}  // namespace
}  // namespace kelvoma::platform
