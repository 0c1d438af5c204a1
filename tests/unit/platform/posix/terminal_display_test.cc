// The display on the terminal draws and asks for the cursor only while
// kelvoma's group holds the terminal's foreground; after the interpreter it
// sets its own state again (cursor hidden, scroll region), asking where the
// cursor is only when no keys wait, so that type-ahead stays queued.
#include "platform/posix/terminal_display.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "own_terminal.h"
#include "platform/posix/terminal.h"

namespace kelvoma::platform {
namespace {

constexpr const char* kAskCursor = "\x1b[6n";
constexpr const char* kHideCursor = "\x1b[?25l";
constexpr const char* kScrollRegion = "\x1b[1;24r";  // the 25-row grid's viewport

/// The display of the child's terminal, begun on a 80 x 25 grid with one
/// character drawn.
void drawOneCharacter(Display& display) {
  const std::uint8_t text[] = {'Q'};
  display.begin(80, 25);
  display.putText(3, 5, text, 7);
  display.flush();
}

TEST(TerminalDisplayTest, DrawsOnlyWhileTheForegroundIsHeld) {
  for (const bool lost : {false, true}) {
    SCOPED_TRACE(lost ? "lost" : "held");
    OwnTerminal terminal;
    ASSERT_TRUE(terminal.ready());
    // The display is made while the foreground is held, as at kelvoma's
    // start; in the lost case another group takes it before the drawing.
    ASSERT_EQ(terminal.run(
                  [lost] {
                    PosixTerminal own;
                    auto display = makeDisplay(own);
                    if (lost) OwnTerminal::handForegroundAway(1);
                    drawOneCharacter(*display);
                    display->handOver(5, 1);
                    display->takeBack();
                    display->restore(5, 1);
                  },
                  false),
              OwnTerminal::End::exited);
    const std::string written = terminal.written();
    EXPECT_EQ(written.find('Q') != std::string::npos, !lost) << written;
    if (lost) {
      EXPECT_EQ(written.find(kAskCursor), std::string::npos);
    }
  }
}

TEST(TerminalDisplayTest, TakenBackItSetsItsStateAgainAndAsksOnlyWithNoKeysWaiting) {
  for (const bool keysWaiting : {false, true}) {
    SCOPED_TRACE(keysWaiting ? "keys waiting" : "no keys");
    OwnTerminal terminal;
    ASSERT_TRUE(terminal.ready());
    if (keysWaiting) terminal.type("kz");
    ASSERT_EQ(terminal.run(
                  [] {
                    PosixTerminal own;
                    auto display = makeDisplay(own);
                    drawOneCharacter(*display);
                    display->handOver(5, 1);
                    // No answer comes: the display waits its bounded time.
                    display->takeBack();
                    display->flush();
                  },
                  false),
              OwnTerminal::End::exited);
    std::string written = terminal.written();
    const std::size_t handedOver = written.find("\x1b[?25h");
    ASSERT_NE(handedOver, std::string::npos) << written;
    written.erase(0, handedOver);
    EXPECT_EQ(written.find(kAskCursor) != std::string::npos, !keysWaiting) << written;
    EXPECT_NE(written.find(kHideCursor), std::string::npos) << written;
    EXPECT_NE(written.find(kScrollRegion), std::string::npos) << written;
    EXPECT_EQ(terminal.queued(), keysWaiting ? 2 : 0);
  }
}

}  // namespace
}  // namespace kelvoma::platform
