// The print echo on its own: when it sends, and a printer that refuses.
#include "runtime/print_echo.h"

#include <gtest/gtest.h>

#include "runtime/errors.h"
#include "support/fake_platform.h"

namespace kelvoma {
namespace {

using testing::FakePlatform;

TEST(PrintEchoTest, SendsOnlyWhileOnAndWhileStandardOutputIsTheConsole) {
  const struct {
    bool stdoutIsConsole;
    int toggles;
    const char* printed;
  } cases[] = {{true, 0, ""}, {true, 1, "ab"}, {true, 2, ""}, {false, 1, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.stdoutIsConsole) + " " + std::to_string(c.toggles));
    FakePlatform system(80, 25);
    PrintEcho echo(c.stdoutIsConsole, system.display, system.printer);
    for (int i = 0; i < c.toggles; ++i) echo.toggle();
    // Each toggle flips the state, so an odd count leaves the echo on. It still sends nothing when
    // standard output is redirected, as the last case shows.
    EXPECT_EQ(echo.on(), c.toggles % 2 == 1);
    echo.write("a");
    echo.writeByte('b');
    EXPECT_EQ(system.printer.bytes, c.printed);
  }
}

TEST(PrintEchoTest, ARefusedWriteFlushesTheDisplayThenRaisesThePrintersError) {
  FakePlatform system(80, 25);
  PrintEcho echo(true, system.display, system.printer);
  echo.toggle();
  system.printer.failWith = 27;
  // The printer takes "a" and then refuses "b", so the failure comes in the middle of a text and
  // not at its start.
  system.printer.failAfterBytes = 1;
  // 0 is no expected number: a write that returned without raising would fail the comparison with
  // 27 below.
  ErrorNumber raised = 0;
  try {
    echo.write("ab");
  } catch (const EndOfRun& end) {
    raised = end.error;
  }
  EXPECT_EQ(raised, 27);
  EXPECT_EQ(system.display.flushes, 1);
}

}  // namespace
}  // namespace kelvoma
