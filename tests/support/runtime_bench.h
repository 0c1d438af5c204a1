// A Runtime on the in-memory fakes with the screen cleared, as the main
// sequence leaves it before the report and the copy command, and the error
// and call site a call ends with.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "platform/platform.h"
#include "runtime/errors.h"
#include "runtime/runtime.h"
#include "support/fake_platform.h"

namespace kelvoma::testing {

struct RuntimeBench {
  explicit RuntimeBench(int columns = 80, int rows = 25, bool stdoutIsConsole = true)
      : system(columns, rows), platform(platformOf(system, stdoutIsConsole)), runtime(platform) {
    runtime.console().clearScreen();
  }
  /// The error number and call site that `action` ends with; 0 when it returns.
  std::pair<ErrorNumber, std::uint16_t> outcome(const std::function<void()>& action) {
    try {
      action();
    } catch (const EndOfRun& end) {
      return {end.error, runtime.site()};
    }
    return {0, 0};
  }

  FakePlatform system;
  platform::Platform platform;
  Runtime runtime;

 private:
  static platform::Platform platformOf(FakePlatform& fakes, bool stdoutIsConsole) {
    fakes.facts.stdoutIsConsole = stdoutIsConsole;
    return fakes.platform();
  }
};

}  // namespace kelvoma::testing
