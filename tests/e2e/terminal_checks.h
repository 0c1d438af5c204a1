// Whether kelvoma left the terminal as the user had it; with key_wait.h,
// waiting for the key prompt.
#pragma once

#include <termios.h>

#include "harness/session.h"
#include "key_wait.h"

namespace kelvoma::e2e {

/// The terminal as the user had it: settings, scroll region, cursor, pen.
inline testing::AssertionResult terminalIsBack(const Session& session) {
  const termios now = session.terminalSettings();
  const termios& initial = session.initialTerminalSettings();
  if (now.c_lflag != initial.c_lflag || now.c_iflag != initial.c_iflag ||
      now.c_oflag != initial.c_oflag || now.c_cflag != initial.c_cflag) {
    return testing::AssertionFailure()
           << "terminal settings differ: lflag " << std::hex << now.c_lflag << " vs "
           << initial.c_lflag << ", iflag " << now.c_iflag << " vs " << initial.c_iflag;
  }
  for (int i = 0; i < NCCS; ++i) {
    if (now.c_cc[i] != initial.c_cc[i])
      return testing::AssertionFailure() << "control character " << i << " differs";
  }
  if (!session.scrollRegionIsWholeScreen()) return testing::AssertionFailure() << "scroll region";
  if (!session.cursor().visible) return testing::AssertionFailure() << "cursor hidden";
  if (!session.pen().isDefault()) return testing::AssertionFailure() << "pen " << session.pen();
  return testing::AssertionSuccess();
}

}  // namespace kelvoma::e2e
