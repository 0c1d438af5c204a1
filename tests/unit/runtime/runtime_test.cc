// The ends of a run on the fakes: each writes what it reports (the error
// report with its location, "*Break*", the key prompt), returns its exit
// status, closes what the main sequence left open and gives back the
// terminal's settings, the display and the keyboard watch. Memory that runs
// out anywhere is error 7.
#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

#include "support/fake_platform.h"

namespace kelvoma {
namespace {

using testing::FakePlatform;

constexpr const char* kPrompt = "\r\nHit any key to return to system\r\n";

TEST(RuntimeTest, EveryEndGivesBackWhatTheRunTookOver) {
  const struct {
    const char* name;
    std::function<void()> end;
    int status;
    std::string written;
    int keysRead;
  } cases[] = {
      {"normal", [] { endProgram(); }, 0, "", 0},
      {"error", [] { raiseError(kFileNotFound); }, 53,
       "\r\n" + errorReportLine(53, kCodeGroup, 0x18) + "\r\n" + kPrompt, 1},
      {"no memory", [] { throw std::bad_alloc(); }, 7,
       "\r\n" + errorReportLine(7, kCodeGroup, 0x18) + "\r\n" + kPrompt, 1},
      {"break", [] { throw EndOfRun{EndOfRun::Kind::breakKey}; }, kBreakExitStatus,
       std::string("*Break*") + kPrompt, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform system;
    platform::Platform platform = system.platform();
    Runtime runtime(platform);
    bool closed = false;
    int status = runtime.run(
        [&] {
          runtime.statement(0x10);
          runtime.console().clearScreen();
          runtime.statement(0x18);
          c.end();
        },
        [&] { closed = true; });
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(system.output.bytes, c.written);
    EXPECT_EQ(system.keyboard.keysRead, c.keysRead);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(system.display.restored);
    EXPECT_EQ(system.settings.log.back(), "putBack");
    EXPECT_FALSE(system.signals.installed);
  }
}

}  // namespace
}  // namespace kelvoma
