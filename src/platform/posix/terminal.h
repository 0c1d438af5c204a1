// The controlling terminal on POSIX: the descriptor the display draws on
// (standard output when it is a terminal, else /dev/tty when it opens), the
// one keys, settings and cursor reports come from (/dev/tty, else standard
// input when it is a terminal), the terminal's size, whether it can place
// its cursor and which colours it has (TERM, the terminal's description and
// NO_COLOR). A terminal whose foreground another process group holds (kelvoma
// in an orphaned background group), or that is not kelvoma's controlling
// terminal at all (a run under setsid), is no terminal of kelvoma's: the run
// goes as without one. Also standard output and error themselves, and the write
// loop every output to a descriptor goes through.
#pragma once

#include <string_view>

#include "platform/cp437.h"
#include "platform/posix/ansi_display.h"
#include "platform/standard_output.h"

namespace kelvoma::platform {

class PosixTerminal {
 public:
  /// Opens /dev/tty and tells the end guard which descriptors to put back.
  PosixTerminal();
  ~PosixTerminal();
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  const TerminalFacts& facts() const { return facts_; }
  int displayFd() const { return displayFd_; }  ///< -1: nothing to draw on
  int keysFd() const { return keysFd_; }        ///< -1: no terminal to read
  /// Where the terminal's settings are noted, changed and put back: the
  /// keys' terminal while kelvoma draws on it; -1 when standard output goes
  /// elsewhere, since then the terminal is left as the user (or a pipe's
  /// reader, such as less) has it.
  int settingsFd() const { return facts_.stdoutIsConsole ? keysFd_ : -1; }
  TerminalColours colours() const { return colours_; }
  /// Standard output is a terminal that is not kelvoma's: what goes there
  /// is written in glyphs, so that no byte of a list drives that terminal.
  bool stdoutIsForeignTerminal() const { return stdoutForeign_; }

 private:
  int ttyFd_ = -1;
  int displayFd_ = -1;
  int keysFd_ = -1;
  TerminalFacts facts_;
  TerminalColours colours_ = TerminalColours::sixteen;
  bool stdoutForeign_ = false;
};

/// Standard output (descriptor 1) or error (2). On a terminal that is not
/// kelvoma's each byte is written as its glyph in the locale's character
/// set, line ends, tabs and the bell as themselves.
class PosixStandardOutput : public StandardOutput {
 public:
  explicit PosixStandardOutput(int fd, bool asGlyphs = false);
  void write(std::string_view bytes) override;

 private:
  int fd_;
  bool asGlyphs_;
  GlyphTable glyphs_;
};

/// Writes all of `bytes` to `fd`, through interruptions, and waiting for
/// room on a descriptor in non-blocking mode (one shared with another
/// program that set it so); false, with errno set, when a write fails or
/// takes nothing, and the rest is not written.
bool writeAll(int fd, std::string_view bytes);
/// The bytes that can be read from the terminal `fd` now.
int queuedBytes(int fd);

}  // namespace kelvoma::platform
