// The display of a run that has no terminal to draw on: every operation
// draws nothing. Each backend hands it out when neither standard output nor
// a terminal of the program's own can be drawn on; a display that draws
// only a little (the clear of a run whose output is redirected) starts
// from it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/display.h"

namespace kelvoma::platform {

class NoDisplay : public Display {
 public:
  void begin(int, int) override {}
  void putText(int, int, std::span<const std::uint8_t>, std::uint8_t) override {}
  void blankRows(int, int, std::uint8_t) override {}
  void scrollViewport(std::uint8_t) override {}
  void placeCursor(int, int) override {}
  void bell() override {}
  void flush() override {}
  void handOver(int, int) override {}
  std::optional<CursorPosition> takeBack() override { return std::nullopt; }
  void restore(int, int) override {}
  void writePlain(std::span<const std::uint8_t>) override {}
};

}  // namespace kelvoma::platform
