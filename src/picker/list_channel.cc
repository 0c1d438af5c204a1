#include "picker/list_channel.h"

#include <bit>
#include <cstring>
#include <new>

#include "runtime/errors.h"

namespace kelvoma {

static_assert(ListChannel::kMaxValue == kMaxTextLength - 1);

template class ChannelTable<ListChannel>;

ListChannel::ListChannel(platform::Files& files, int handle) : files_(files), handle_(handle) {
  // One byte before the block (a NUL), the block, and the tail.
  buffer_.reset(new (std::nothrow) std::uint8_t[1 + kBlockSize + kTail]());
  if (!buffer_) raiseError(kOutOfMemory);
  block_ = cursor_ = end_ = buffer_.get() + 1;
  buffer_[1] = kEndMark;
  try {
    lineStore_.reserve(kMaxValue);
  } catch (const std::bad_alloc&) {
    raiseError(kOutOfMemory);
  }
}

bool ListChannel::refill() {
  if (atEnd_) return false;
  if (line_.data() != lineStore_.data()) {
    lineStore_.assign(line_);  // within the reserved room: no allocation
    line_ = lineStore_;
  }
  std::uint8_t* block = buffer_.get() + 1;
  platform::ReadResult got = files_.read(handle_, {block, kBlockSize});
  // The read may have filled the buffer in part: on a failure the data is
  // taken as used up, so the next read tries again.
  std::size_t count = got.error != 0 ? 0 : got.count;
  // The 26 after the data, and blanks to the end of its chunk, so that no
  // search sees a byte of an earlier block.
  std::size_t chunks = count / 64 + 1;
  block[count] = kEndMark;
  std::memset(block + count + 1, ' ', chunks * 64 - count - 1);
  cursor_ = block;
  end_ = block + count;
  stops_ = {nullptr, 0};
  if (got.error != 0) raiseError(got.error);
  if (count == 0) {
    atEnd_ = true;
    return false;
  }
  return true;
}

int ListChannel::nextByteAtMark() {
  if (cursor_ == end_) {
    if (!refill()) return -1;
    return nextByte();
  }
  atEnd_ = true;
  return -1;
}

bool ListChannel::endOfFileAtMark() {
  if (atEnd_) return true;
  if (cursor_ == end_) {
    if (!refill()) return true;
    return endOfFile();
  }
  atEnd_ = true;
  return true;
}

void ListChannel::appendRun(const std::uint8_t* from, const std::uint8_t* to) {
  auto length = static_cast<std::size_t>(to - from);
  if (lineStore_.size() + length > kMaxValue) raiseError(kIllegalFunctionCall);
  lineStore_.append(reinterpret_cast<const char*>(from), length);
}

void ListChannel::skipLineFeed() {
  int next = nextByte();
  if (next >= 0 && next != kLF) putBack();
}

std::string_view ListChannel::readLineByRules() {
  if (endOfFile()) raiseError(kInputPastEnd);
  lineStore_.clear();
  line_ = lineStore_;
  bool afterLineFeed = false;  // a CR right after LFs is kept and ends nothing
  for (;;) {
    if (cursor_ == end_ && !refill()) break;  // the end of data ends the line
    const std::uint8_t* stop = findStop(cursor_);
    if (stop != cursor_) {
      appendRun(cursor_, stop);
      cursor_ = stop;
      afterLineFeed = false;
      if (stop == end_) continue;
    }
    std::uint8_t byte = *cursor_;
    if (byte == kEndMark) {
      atEnd_ = true;
      break;
    }
    ++cursor_;
    if (byte == kCR) {
      if (!afterLineFeed) {
        skipLineFeed();
        break;
      }
      afterLineFeed = false;
      appendRun(cursor_ - 1, cursor_);
    } else if (byte == kLF) {
      afterLineFeed = true;
      appendRun(cursor_ - 1, cursor_);
    } else {  // NUL: dropped; it parts an LF from a following CR
      afterLineFeed = false;
    }
  }
  line_ = lineStore_;
  return line_;
}

const std::uint8_t* ListChannel::searchStops(const std::uint8_t* chunk, std::uint64_t atOrAfter) {
  ChunkStops found = chosenScanner.findStops(chunk, atOrAfter);
  stops_ = found;
  if (found.chunk == chunk) found.stops &= atOrAfter;
  return found.chunk + std::countr_zero(found.stops);
}

std::size_t ListChannel::skipLines(std::size_t most) {
  if (most == 0) return 0;
  // A line whose first stop byte is not its CR is no plain line: the stop
  // bytes kept from the last search mostly tell at once.
  const std::uint8_t* kept = keptStop(cursor_);
  if (kept != nullptr && *kept != kCR) return 0;
  PlainRun run = chosenScanner.scanPlainLines(block_, cursor_, most);
  if (run.count == 0) return 0;
  // The last line ends at the CR before the next.
  const std::uint8_t* end = run.next - (run.next[-1] == kLF ? 2 : 1);
  line_ = {reinterpret_cast<const char*>(run.lastStart),
           static_cast<std::size_t>(end - run.lastStart)};
  cursor_ = run.next;
  return run.count;
}

}  // namespace kelvoma
