// The error report's texts, the fatal end, and the guard that puts the
// terminal back when the program dies of a fault.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/end_guard.h"
#include "platform/posix_platform.h"
#include "runtime/runtime.h"
#include "support/fake_platform.h"

namespace kelvoma {
namespace {

using testing::FakePlatform;

TEST(ProgramEnd, ReportLineNamesTheErrorAndItsLocationInUpperCaseHex) {
  const struct {
    ErrorNumber number;
    std::uint16_t code, point;
    const char* line;
  } cases[] = {
      {53, 0x1000, 0x0020,
       "File not found in line No line number in module KELVOMA  at address 1000:0020"},
      {62, 0x1000, 0x00F0,
       "Input past end of file in line No line number in module KELVOMA  at address 1000:00F0"},
      {1, 0x0000, 0x0000,
       "Unprintable error in line No line number in module KELVOMA  at address 0000:0000"},
      {200, 0xABCD, 0xef01,
       "Unprintable error in line No line number in module KELVOMA  at address ABCD:EF01"},
      {255, 0xFFFF, 0x000A,
       "Unprintable error in line No line number in module KELVOMA  at address FFFF:000A"},
  };
  for (const auto& c : cases) EXPECT_EQ(errorReportLine(c.number, c.code, c.point), c.line);
}

TEST(ProgramEnd, FatalEndReportsWithoutLocationOrPromptAndExitsWithOne) {
  FakePlatform system;
  platform::Platform platform = system.platform();
  Runtime runtime(platform);
  bool closed = false;
  int status = runtime.run(
      [&] {
        runtime.statement(0x10);
        runtime.console().clearScreen();
        runtime.statement(0x18);
        raiseFatal(FatalError::memoryArenaDamaged);
      },
      [&] { closed = true; });
  EXPECT_EQ(status, kFatalExitStatus);
  EXPECT_EQ(system.output.bytes, "\r\nDOS memory-arena error\r\n");
  EXPECT_EQ(system.keyboard.keysRead, 0);
  EXPECT_TRUE(closed);
  // What the program took over is given back as at the other ends.
  EXPECT_TRUE(system.display.restored);
  EXPECT_FALSE(system.signals.installed);
  EXPECT_EQ(system.settings.log.back(), "putBack");
}

// What the end guard writes to the display: colours off, scroll region
// reset, cursor shown.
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

TEST(ProgramEndDeathTest, StackOverflowStillPutsTheDisplayBack) {
  const std::string path = ::testing::TempDir() + "kelvoma-end-guard-" + std::to_string(getpid());
  EXPECT_EXIT(
      {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        platform::endGuardSetTerminal(fd, -1);
        platform::endGuardDisplayInUse(true);
        platform::installEndGuards();
        std::printf("%d\n", deepen(depthSource));
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  EXPECT_EQ(takeGuardOutput(path), kDisplayPutBack);
}

// With the keyboard watch withdrawn (around the interpreter run, at the very
// end) the interrupt and quit keys still put the display back before they end
// the program.
TEST(ProgramEndDeathTest, InterruptKeyWithTheWatchWithdrawnStillPutsTheDisplayBack) {
  const std::string path = ::testing::TempDir() + "kelvoma-end-key-" + std::to_string(getpid());
  EXPECT_EXIT(
      {
        signal(SIGINT, SIG_DFL);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        platform::endGuardSetTerminal(fd, -1);
        platform::endGuardDisplayInUse(true);
        platform::installEndGuards();
        raise(SIGINT);
      },
      ::testing::KilledBySignal(SIGINT), "");
  EXPECT_EQ(takeGuardOutput(path), kDisplayPutBack);
}

}  // namespace
}  // namespace kelvoma
