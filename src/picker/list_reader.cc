#include "picker/list_reader.h"

#include <algorithm>
#include <new>

#include "picker/number_field.h"
#include "runtime/errors.h"

namespace kelvoma {
namespace {

constexpr int kCR = 13;
constexpr int kLF = 10;
constexpr int kNul = 0;
constexpr int kBlank = 32;
constexpr int kComma = 44;
constexpr std::size_t kMaxValue = kMaxTextLength - 1;  // a value holds 32,766 bytes

/// Bytes that stop the plain copying of a line: CR, LF, NUL and the end mark.
constexpr bool stopsLineRun(std::uint8_t byte) {
  return byte == kCR || byte == kLF || byte == kNul || byte == 26;
}

}  // namespace

Text joinTexts(std::string_view left, std::string_view right) {
  if (left.size() + right.size() > kMaxTextLength) raiseError(kIllegalFunctionCall);
  try {
    Text joined;
    joined.reserve(left.size() + right.size());
    joined.append(left).append(right);
    return joined;
  } catch (const std::bad_alloc&) {
    raiseError(kOutOfStringSpace);
  }
}

ListChannel::ListChannel(platform::Files& files, int handle) : files_(files), handle_(handle) {
  buffer_.reset(new (std::nothrow) std::uint8_t[kBlockSize]);
  if (!buffer_) raiseError(kOutOfMemory);
}

bool ListChannel::refill() {
  if (atEnd_) return false;
  platform::ReadResult got = files_.read(handle_, {buffer_.get(), kBlockSize});
  if (got.error != 0) raiseError(got.error);
  position_ = 0;
  filled_ = got.count;
  if (got.count == 0) {
    atEnd_ = true;
    return false;
  }
  return true;
}

void ListChannel::appendRun(Text& value, std::size_t from) {
  std::size_t length = position_ - from;
  if (length == 0) return;
  if (value.size() + length > kMaxValue) raiseError(kIllegalFunctionCall);
  try {
    value.append(reinterpret_cast<const char*>(buffer_.get() + from), length);
  } catch (const std::bad_alloc&) {
    raiseError(kOutOfStringSpace);
  }
}

void ListChannel::skipLineFeed() {
  int next = nextByte();
  if (next >= 0 && next != kLF) putBack();
}

void ListChannel::readLine(Text& value) {
  int byte = nextByte();
  if (byte < 0) raiseError(kInputPastEnd);
  value.clear();
  bool afterLineFeed = false;  // a CR right after LFs is kept and ends nothing
  for (;;) {
    if (byte < 0) return;
    if (byte == kCR) {
      if (!afterLineFeed) {
        skipLineFeed();
        return;
      }
      afterLineFeed = false;
      appendRun(value, position_ - 1);
    } else if (byte == kLF) {
      afterLineFeed = true;
      appendRun(value, position_ - 1);
    } else if (byte == kNul) {
      afterLineFeed = false;
    } else {
      // A run of ordinary bytes: copy it straight from the buffer.
      afterLineFeed = false;
      std::size_t from = position_ - 1;
      const std::uint8_t* data = buffer_.get();
      const std::uint8_t* stop = std::find_if(data + position_, data + filled_,
                                              [](std::uint8_t b) { return stopsLineRun(b); });
      position_ = static_cast<std::size_t>(stop - data);
      appendRun(value, from);
    }
    byte = nextByte();
  }
}

float ListChannel::readNumber() {
  int byte = nextByte();
  while (byte == kBlank) byte = nextByte();
  if (byte < 0) raiseError(kInputPastEnd);

  // The field text runs to a comma, a blank, a CR or the end of data.
  Text field;
  bool afterLineFeed = false;
  for (;; byte = nextByte()) {
    if (byte < 0 || byte == kComma || byte == kBlank) break;
    if (byte == kCR) {
      if (!afterLineFeed) break;
      afterLineFeed = false;  // dropped, and the field goes on
      continue;
    }
    afterLineFeed = byte == kLF;
    if (byte == kNul) continue;
    if (field.size() + 1 >= kMaxTextLength) raiseError(kIllegalFunctionCall);
    field.push_back(static_cast<char>(byte));
  }

  // What ends the field.
  if (byte == kBlank) {
    do byte = nextByte();
    while (byte == kBlank);
    if (byte == kCR) {
      skipLineFeed();
    } else if (byte >= 0 && byte != kComma) {
      putBack();
    }
  } else if (byte == kCR) {
    skipLineFeed();
  }
  return numberFromField(field);
}

ChannelTable::ChannelTable(platform::Files& files) : files_(files) {}

ChannelTable::~ChannelTable() { closeAll(); }

ListChannel& ChannelTable::open(int channel) {
  if (channel < 1 || channel > 255 || !channels_[channel]) raiseError(kBadFileNumber);
  return *channels_[channel];
}

void ChannelTable::openForInput(std::string_view name, int channel) {
  if (channel < 1 || channel > 255) raiseError(kBadFileNumber);
  if (channels_[channel]) raiseError(kFileAlreadyOpen);
  platform::OpenResult opened = files_.openForReading(name);
  if (opened.error != 0) raiseError(opened.error);
  try {
    channels_[channel] = std::make_unique<ListChannel>(files_, opened.handle);
  } catch (const std::bad_alloc&) {
    files_.close(opened.handle);
    raiseError(kOutOfMemory);
  } catch (...) {
    files_.close(opened.handle);
    throw;
  }
}

Text ChannelTable::readLine(int channel) {
  Text value;
  open(channel).readLine(value);
  return value;
}

void ChannelTable::closeChannel(int channel) {
  if (channel < 1 || channel > 255 || !channels_[channel]) return;
  int handle = channels_[channel]->handle();
  channels_[channel].reset();
  ErrorNumber error = files_.close(handle);
  if (error != 0) raiseError(error);
}

void ChannelTable::closeAll() noexcept {
  for (auto& channel : channels_) {
    if (!channel) continue;
    int handle = channel->handle();
    channel.reset();
    files_.close(handle);
  }
}

}  // namespace kelvoma
