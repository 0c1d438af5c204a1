/*
 * Glyph text and bells collect in batch_ in the order they arrive, until flush sends and empties
 * it.
 */
#include "platform/posix/plain_display.h"

namespace kelvoma::platform {

void PlainDisplay::flush() {
  if (batch_.empty()) return;
  writer_.write(batch_);
  batch_.clear();
}

void PlainDisplay::writePlain(std::span<const std::uint8_t> bytes) {
  appendTerminalText(batch_, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, glyphs_);
}

}  // namespace kelvoma::platform
