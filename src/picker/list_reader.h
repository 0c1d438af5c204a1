// Sequential reading of the list file through numbered channels. The reader
// takes the bytes as they are: CR (or CR LF) ends a line, a lone LF is part of
// the value, NUL is dropped and byte 26 is the end of the data. The count
// field at the start of the file is read with the number rules of
// number_field.h.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "picker/text.h"
#include "platform/platform.h"

namespace kelvoma {

/// One open channel: the file, its read buffer and the read position. Every
/// byte read can be put back once, since it stays in the buffer.
class ListChannel {
 public:
  static constexpr std::size_t kBlockSize = 128 * 1024;

  ListChannel(platform::Files& files, int handle);

  /// The next byte (0 to 255), or -1 at the end of data. A byte 26 is the end
  /// of data and stays the next byte.
  int nextByte() {
    if (position_ == filled_ && !refill()) return -1;
    std::uint8_t byte = buffer_[position_];
    if (byte == kEndMark) {
      atEnd_ = true;
      return -1;
    }
    ++position_;
    return byte;
  }
  /// Puts back the byte nextByte() returned last.
  void putBack() { --position_; }

  bool endOfFile() {
    if (atEnd_) return true;
    if (nextByte() < 0) return true;
    putBack();
    return false;
  }

  /// One line without its line end; error 62 at the end of data.
  void readLine(Text& value);
  /// The count field; error 62 when the data ends before it.
  float readNumber();

  int handle() const { return handle_; }

 private:
  static constexpr std::uint8_t kEndMark = 26;

  /// Reads the next block; false (and at end) when there is none.
  bool refill();
  /// After a CR: consumes a directly following LF.
  void skipLineFeed();
  /// Appends buffer bytes [from, position_) to `value` under the length limit.
  void appendRun(Text& value, std::size_t from);

  platform::Files& files_;
  int handle_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool atEnd_ = false;
};

/// Channels 1 to 255 and the operations the main sequence calls on them.
class ChannelTable {
 public:
  explicit ChannelTable(platform::Files& files);
  ~ChannelTable();

  void openForInput(std::string_view name, int channel);
  float readNumber(int channel) { return open(channel).readNumber(); }
  Text readLine(int channel);
  /// Reads one line into `value`, reusing its storage.
  void readLineInto(int channel, Text& value) { open(channel).readLine(value); }
  bool endOfFile(int channel) { return open(channel).endOfFile(); }
  /// Closes the channel; a channel that is not open is ignored.
  void closeChannel(int channel);
  /// Closes every open channel and ignores failures: used by the ends.
  void closeAll() noexcept;

 private:
  ListChannel& open(int channel);

  platform::Files& files_;
  std::array<std::unique_ptr<ListChannel>, 256> channels_;
};

}  // namespace kelvoma
