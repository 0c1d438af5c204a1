// The display of a terminal that cannot place its cursor (TERM=dumb, a
// printing terminal): nothing is drawn on a grid, no control sequence is
// sent and the cursor is never asked for. Only plain text reaches it, each
// byte as its glyph in the terminal's character set, gathered into one
// write per flush.
#pragma once

#include <string>

#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/posix/ansi_display.h"

namespace kelvoma::platform {

class PlainDisplay : public Display {
 public:
  PlainDisplay(TerminalWriter& writer, GlyphTable glyphs)
      : writer_(writer), glyphs_(std::move(glyphs)) {}

  void begin(int, int) override {}
  void putText(int, int, std::span<const std::uint8_t>, std::uint8_t) override {}
  void blankRows(int, int, std::uint8_t) override {}
  void scrollViewport(std::uint8_t) override {}
  void placeCursor(int, int) override {}
  void bell() override { batch_ += '\a'; }
  void flush() override;
  void handOver(int, int) override { flush(); }
  /// Where another program left the cursor is not asked: it stays unknown.
  std::optional<CursorPosition> takeBack() override { return std::nullopt; }
  void restore(int, int) override { flush(); }
  void writePlain(std::span<const std::uint8_t> bytes) override;

 private:
  TerminalWriter& writer_;
  GlyphTable glyphs_;
  std::string batch_;
};

}  // namespace kelvoma::platform
