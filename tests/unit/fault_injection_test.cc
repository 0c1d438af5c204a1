// Every operation of a normal run that can fail (opening, reading and closing
// the list file, writing the print echo, writing standard output, starting
// the interpreter) is failed in turn, at every point where the run makes it,
// with every error number the system's failures map to. Each such run ends
// with that error number as its status, the error report, the terminal put
// back and the list file closed; the interpreter runs the whole copy command
// or not at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "picker/main_sequence.h"
#include "picker/sites.h"
#include "runtime/runtime.h"
#include "support/fake_platform.h"

namespace kelvoma {
namespace {

using testing::FakePlatform;
using testing::FaultInjector;
using Operation = FaultInjector::Operation;

// At noon a count of 3 picks the second entry.
constexpr const char* kList = "3\r\nA.SCR \r\nB.SCR \r\nC.SCR \r\nDEST\r\n";
constexpr const char* kCommand = "copy B.SCR DEST";

/// One run of kelvoma on the fakes, with the interpreter replacing the
/// destination in one step, as kelvoma-command does.
struct FaultRun {
  explicit FaultRun(bool onConsole) {
    system.facts.stdoutIsConsole = onConsole;
    system.files.contents["kelvoma.cfg"] = kList;
    system.files.blockSize = 4;  // many reads, so many points to fail at
    if (onConsole) {
      // The print echo is switched on during the first read.
      system.files.onRead = [this](int read) {
        if (read == 1) system.signals.press(&platform::KeyRequests::echoRequest);
      };
    }
    system.processes.whileRunning = [this] { destination = "new screen"; };
    system.injectFaults(faults);
  }
  int run() {
    platform::Platform platform = system.platform();
    return runKelvoma(platform);
  }

  FakePlatform system;
  FaultInjector faults;
  std::string destination = "old screen";
};

std::string hex4(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

std::string reportStart(ErrorNumber number) {
  return "\r\n" + std::string(messageText(number)) +
         " in line No line number in module KELVOMA  at address 1000:";
}

TEST(FaultInjectionTest, EveryFailurePointEndsWithItsErrorAndPutsTheTerminalBack) {
  // Each operation with every error number the system's failures give it
  // (the errno table).
  const struct {
    Operation operation;
    const char* name;
    std::vector<ErrorNumber> errors;  // 0: the failure is not reported
  } points[] = {
      {Operation::open, "open", {53, 76, 75, 70, 7, 57, 68}},
      {Operation::read, "read", {70, 57, 7, 75}},
      {Operation::close, "close", {70, 57, 7, 75}},
      {Operation::write, "printer write", {57}},
      {Operation::output, "standard output write", {0}},
      {Operation::spawn, "interpreter start", {7, 5}},
  };

  for (bool onConsole : {true, false}) {
    SCOPED_TRACE(onConsole ? "on the console, print echo on" : "standard output redirected");
    FaultRun clean(onConsole);
    ASSERT_EQ(clean.run(), 0);
    ASSERT_EQ(clean.destination, "new screen");
    ASSERT_GT(clean.faults.count(Operation::read), 8);
    ASSERT_EQ(clean.faults.count(Operation::close), 1);
    ASSERT_GT(clean.faults.count(onConsole ? Operation::write : Operation::output), 0);

    int runs = 0;
    for (const auto& point : points) {
      for (int nth = 1; nth <= clean.faults.count(point.operation); ++nth) {
        for (ErrorNumber error : point.errors) {
          SCOPED_TRACE(std::string(point.name) + " " + std::to_string(nth) + " fails with " +
                       std::to_string(error));
          FaultRun faulty(onConsole);
          faulty.faults.failNth(point.operation, nth, error == 0 ? 75 : error);
          const int status = faulty.run();
          ++runs;
          FakePlatform& s = faulty.system;
          ASSERT_EQ(faulty.faults.failures(), 1) << "the clean run's failure point is reached";
          EXPECT_EQ(status, error);

          if (error != 0) {
            std::string report = reportStart(error);
            std::size_t at = s.output.bytes.find(report);
            ASSERT_NE(at, std::string::npos) << s.output.bytes;
            const std::string location = s.output.bytes.substr(at + report.size(), 4);
            if (point.operation == Operation::open) {
              EXPECT_EQ(location, hex4(site::openList));
            }
            if (point.operation == Operation::spawn) {
              EXPECT_EQ(location, hex4(site::runCommand));
            }
            if (onConsole) {
              EXPECT_TRUE(s.output.bytes.ends_with("\r\nHit any key to return to system\r\n"));
              EXPECT_EQ(s.keyboard.keysRead, 1);
            }
          }
          // The terminal is put back and nothing stays open.
          EXPECT_TRUE(s.display.restored);
          EXPECT_FALSE(s.display.handedOver);
          EXPECT_EQ(s.settings.log.back(), "putBack");
          EXPECT_FALSE(s.signals.installed);
          EXPECT_FALSE(s.files.anyOpen());
          EXPECT_EQ(s.files.openCount, s.files.closeCount + (point.operation == Operation::open));
          EXPECT_TRUE(s.printer.bytes.empty() || s.printer.closed);
          // The interpreter got the whole command, or never ran.
          for (const auto& run : s.processes.runs) {
            EXPECT_EQ(run.arguments, (std::vector<std::string>{"/C", kCommand}));
          }
          EXPECT_TRUE(faulty.destination == "old screen" || faulty.destination == "new screen");
          const bool beforeCopy = point.operation == Operation::open ||
                                  point.operation == Operation::read ||
                                  point.operation == Operation::spawn;
          if (beforeCopy) {
            EXPECT_EQ(faulty.destination, "old screen") << "no copy after a failure";
          }
        }
      }
    }
    EXPECT_GT(runs, 30);
  }
}

}  // namespace
}  // namespace kelvoma
