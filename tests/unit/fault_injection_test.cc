// Every operation of a normal run that can fail (opening, reading and closing
// the list file, writing the print echo, writing standard output, starting
// the interpreter) is failed in turn, at every point where the run makes it,
// with every error number the system's failures map to. Each such run ends
// with that error number as its status, the error report, the terminal put
// back and the list file closed; the interpreter runs the whole copy command
// or not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "picker/main_sequence.h"
#include "picker/sites.h"
#include "platform/posix_errors.h"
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

struct Mapping {
  int errnum;
  ErrorNumber number;
};

// The system's failures and the error numbers they stand for.
const std::vector<Mapping> kOpenErrors = {
    {ENOENT, 53},       {EMFILE, 53}, {ENFILE, 53}, {EROFS, 53},  {ENOTDIR, 76}, {ELOOP, 76},
    {ENAMETOOLONG, 76}, {EACCES, 75}, {EPERM, 75},  {EISDIR, 75}, {EAGAIN, 70},  {ETXTBSY, 70},
    {ENOMEM, 7},        {EIO, 57},    {ENXIO, 68},  {ENODEV, 68},
};
const std::vector<Mapping> kReadErrors = {
    {EAGAIN, 70}, {EWOULDBLOCK, 70}, {EIO, 57}, {ENOMEM, 7}, {EISDIR, 75}, {EBADF, 75},
};
const std::vector<Mapping> kStartErrors = {{ENOMEM, 7}, {EAGAIN, 7}, {ENOENT, 5}, {EACCES, 5}};
const std::vector<Mapping> kPrinterErrors = {{EPIPE, 57}, {EIO, 57}};

TEST(FaultMappingTest, SystemFailuresGiveTheTableNumbers) {
  for (const Mapping& m : kOpenErrors)
    EXPECT_EQ(platform::openErrorNumber(m.errnum), m.number) << "open, errno " << m.errnum;
  for (const Mapping& m : kReadErrors)
    EXPECT_EQ(platform::readErrorNumber(m.errnum), m.number) << "read, errno " << m.errnum;
  for (const Mapping& m : kStartErrors)
    EXPECT_EQ(platform::startErrorNumber(m.errnum), m.number) << "start, errno " << m.errnum;
  for (const Mapping& m : kPrinterErrors)
    EXPECT_EQ(platform::printerErrorNumber(m.errnum), m.number) << "printer, errno " << m.errnum;
}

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

struct Point {
  Operation operation;
  const char* name;
  std::vector<ErrorNumber> errors;  // 0: the failure is not reported
};

std::vector<ErrorNumber> numbersOf(const std::vector<Mapping>& mappings, int (*map)(int)) {
  std::vector<ErrorNumber> numbers;
  for (const Mapping& m : mappings) {
    ErrorNumber number = static_cast<ErrorNumber>(map(m.errnum));
    if (std::find(numbers.begin(), numbers.end(), number) == numbers.end())
      numbers.push_back(number);
  }
  return numbers;
}

TEST(FaultInjectionTest, EveryFailurePointEndsWithItsErrorAndPutsTheTerminalBack) {
  const std::vector<Point> points = {
      {Operation::open, "open",
       numbersOf(kOpenErrors, [](int e) -> int { return platform::openErrorNumber(e); })},
      {Operation::read, "read",
       numbersOf(kReadErrors, [](int e) -> int { return platform::readErrorNumber(e); })},
      {Operation::close, "close",
       numbersOf(kReadErrors, [](int e) -> int { return platform::readErrorNumber(e); })},
      {Operation::write, "printer write",
       numbersOf(kPrinterErrors, [](int e) -> int { return platform::printerErrorNumber(e); })},
      {Operation::output, "standard output write", {0}},
      {Operation::spawn, "interpreter start",
       numbersOf(kStartErrors, [](int e) -> int { return platform::startErrorNumber(e); })},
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
    for (const Point& point : points) {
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

// The fatal errors end with status 1, their text and no location or key
// prompt; memory that runs out anywhere is error 7. Both close what is open
// and put the terminal back.
TEST(FaultInjectionTest, FatalEndsAndExhaustedMemory) {
  struct Case {
    const char* name;
    std::function<void()> failure;
    int status;
    std::string written;
  };
  const Case cases[] = {
      {"far heap", [] { raiseFatal(FatalError::farHeapCorrupt); }, 1, "\r\nFar heap corrupt\r\n"},
      {"memory arena", [] { raiseFatal(FatalError::memoryArenaDamaged); }, 1,
       "\r\nDOS memory-arena error\r\n"},
      {"no memory", [] { throw std::bad_alloc(); }, 7,
       reportStart(7) + hex4(site::openList) + "\r\n\r\nHit any key to return to system\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform system;
    platform::Platform platform = system.platform();
    Runtime runtime(platform);
    bool closed = false;
    int status = runtime.run(
        [&] {
          runtime.statement(site::clearScreen);
          runtime.console().clearScreen();
          runtime.statement(site::openList);
          c.failure();
        },
        [&] { closed = true; });
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(system.output.bytes, c.written);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(system.display.restored);
    EXPECT_EQ(system.settings.log.back(), "putBack");
    EXPECT_FALSE(system.signals.installed);
  }
}

}  // namespace
}  // namespace kelvoma
