/*
 * Notes a byte-order mark and counts LF bytes without a CR before them; its state carries over
 * from one read to the next, so the data may be split anywhere.
 */
#include "picker/byte_watch.h"

#include <algorithm>
#include <initializer_list>

namespace kelvoma {

const char* ByteWatch::byteOrderMark() const {
  auto startsWith = [&](std::initializer_list<std::uint8_t> mark) {
    return start_.size() >= mark.size() && std::equal(mark.begin(), mark.end(), start_.begin());
  };
  if (startsWith({0xEF, 0xBB, 0xBF})) return "UTF-8";
  if (startsWith({0xFF, 0xFE}) || startsWith({0xFE, 0xFF})) return "UTF-16";
  return nullptr;
}

void ByteWatch::look(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) {
    if (ended_) return;
    if (byte == 26) {
      ended_ = true;
      return;
    }
    if (start_.size() < 3) start_.push_back(byte);
    // previous_ starts at -1, so an LF as the very first byte counts too.
    if (byte == 10 && previous_ != 13) ++loneLineFeeds_;
    previous_ = byte;
  }
}

}  // namespace kelvoma
