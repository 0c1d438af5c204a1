#include "runtime/redirected_text.h"

namespace kelvoma {
namespace {

/// The next tab stop after `column`: one more than a multiple of 8.
int nextTabStop(int column) { return ((column - 1) / 8 + 1) * 8 + 1; }

}  // namespace

void RedirectedText::write(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() + 16);
  for (char c : text) convert(static_cast<std::uint8_t>(c), bytes);
  send(bytes);
}

void RedirectedText::newLine() {
  send("\r\n");
  column_ = 1;
}

void RedirectedText::convert(std::uint8_t byte, std::string& out) {
  switch (byte) {
    case 0:
      return;
    case 10:
    case 13:
      out += "\r\n";
      column_ = 1;
      return;
    case 11:
    case 12:
      column_ = 1;
      break;
    case 9:
      column_ = nextTabStop(column()) & 0xFF;
      break;
    default:
      column_ = (column_ + 1) & 0xFF;
      break;
  }
  out.push_back(static_cast<char>(byte));
}

void RedirectedText::send(std::string_view bytes) {
  if (!plainLines_) {
    output_.write(bytes);
    return;
  }
  display_.writePlain({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  echo_.write(bytes);
}

}  // namespace kelvoma
