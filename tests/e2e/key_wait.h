// Waiting for kelvoma to sit in the key prompt's wait.
#pragma once

#include <termios.h>

#include <chrono>
#include <thread>

#include "harness/session.h"

namespace kelvoma::e2e {

/// Waits until the prompt is on the screen and the terminal reads single
/// keys (the type-ahead has been discarded by then). The bound only
/// detects a failure.
inline testing::AssertionResult waitForKeyWait(
    Session& session, std::chrono::milliseconds timeout = kDefaultTimeout) {
  testing::AssertionResult shown =
      session.waitForScreenText("Hit any key to return to system", timeout);
  if (!shown) return shown;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while ((session.terminalSettings().c_lflag & ICANON) != 0) {
    if (!session.running()) return testing::AssertionFailure() << "ended without a key";
    if (std::chrono::steady_clock::now() > deadline)
      return testing::AssertionFailure() << "never read single keys\n" << session.dump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!session.running()) return testing::AssertionFailure() << "ended without a key";
  return testing::AssertionSuccess();
}

}  // namespace kelvoma::e2e
