// Sequential reading of the list file through numbered channels. The reader
// takes the bytes as they are: CR (or CR LF) ends a line, a lone LF is part of
// the value, NUL is dropped and byte 26 is the end of the data. The count
// field at the start of the file is read with the number rules of
// number_field.h.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <string_view>

#include "picker/text.h"
#include "platform/platform.h"

namespace kelvoma {

/// One open channel: the file, its read buffer and the read position. Every
/// byte read can be put back once, since it stays in the buffer.
///
/// Lines are cut by searching the buffer for the next byte that means
/// something to a line (CR, LF, NUL, 26): as a block comes in, a bit mask of
/// those bytes is made for each of its 64-byte chunks, and the search moves
/// from bit to bit. A line that lies whole in the buffer and holds none of
/// them but its CR is not copied: the channel hands out a view of it. Lines
/// that need the byte rules are built in the channel's own line store, which
/// has room for the longest value from the open onwards, so reading
/// allocates nothing.
class ListChannel {
 public:
  /// Blocks of 64 KiB stay in the processor's near caches between the
  /// kernel's copy and the search; 128 KiB blocks make the copy several
  /// times slower (bench/README.md).
  static constexpr std::size_t kBlockSize = 64 * 1024;
  /// A value holds at most 32,766 bytes.
  static constexpr std::size_t kMaxValue = 32766;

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
    if (position_ == filled_ && !refill()) return true;
    if (buffer_[position_] == kEndMark) {
      atEnd_ = true;
      return true;
    }
    return false;
  }

  /// One line without its line end; error 62 at the end of data. The view
  /// stays valid until the next read; lastLine() gives the line until the
  /// next readLine.
  std::string_view readLine() {
    // Most lines lie whole in the buffer, with the CR that ends them and the
    // byte after it, and hold no other stop byte. Everything else (a 26 at
    // the position, a line across the end of the buffer, LF, NUL, a line too
    // long) takes the byte rules.
    if (position_ < filled_) {
      std::size_t chunk = position_ / kChunk;
      std::uint64_t bits = masks_[chunk] & (~std::uint64_t{0} << (position_ % kChunk));
      while (bits == 0 && chunk + 1 < chunks_) bits = masks_[++chunk];
      // With no bit left, the sum is past the data and the test fails.
      std::size_t stop = chunk * kChunk + static_cast<std::size_t>(std::countr_zero(bits));
      if (stop + 1 < filled_ && buffer_[stop] == kCR && stop - position_ <= kMaxValue) {
        line_ = {reinterpret_cast<const char*>(buffer_.get() + position_), stop - position_};
        // A branch, not a select: the next position must not wait for the
        // load of the byte after the CR.
        if (buffer_[stop + 1] == kLF) [[likely]]
          position_ = stop + 2;
        else
          position_ = stop + 1;
        return line_;
      }
    }
    return readLineByRules();
  }
  /// The count field; error 62 when the data ends before it.
  float readNumber();
  std::string_view lastLine() const { return line_; }

  int handle() const { return handle_; }

 private:
  static constexpr std::uint8_t kEndMark = 26;
  static constexpr std::uint8_t kCR = 13;
  static constexpr std::uint8_t kLF = 10;
  static constexpr std::size_t kChunk = 64;

  /// Reads the next block; false (and at end) when there is none. The line
  /// last read moves to the line store first when it lies in the buffer.
  bool refill();
  /// After a CR: consumes a directly following LF.
  void skipLineFeed();
  /// The position of the first CR, LF, NUL or 26 in [from, filled_), or
  /// filled_ when there is none; `from` is below filled_.
  std::size_t findStop(std::size_t from) {
    std::size_t chunk = from / kChunk;
    std::uint64_t bits = masks_[chunk] & (~std::uint64_t{0} << (from % kChunk));
    while (bits == 0) {
      if (++chunk == chunks_) return filled_;
      bits = masks_[chunk];
    }
    std::size_t at = chunk * kChunk + static_cast<std::size_t>(std::countr_zero(bits));
    return at < filled_ ? at : filled_;
  }
  /// readLine() by the byte rules, for every line.
  std::string_view readLineByRules();
  /// Appends buffer bytes [from, to) to the line store under the length limit.
  void appendRun(std::size_t from, std::size_t to);

  platform::Files& files_;
  int handle_;
  /// kBlockSize bytes, a whole number of chunks; the bytes past filled_ are
  /// those of earlier blocks (zeros at first), and findStop never reports them.
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool atEnd_ = false;
  /// For each 64-byte chunk of the block, one bit for each stop byte; made
  /// in one pass over the block when it is read.
  std::unique_ptr<std::uint64_t[]> masks_;
  std::size_t chunks_ = 0;
  /// The line last read: in the buffer or in the line store.
  std::string_view line_;
  /// Room for the longest value, reserved at the open.
  Text lineStore_;
};

/// Channels 1 to 255 and the operations the main sequence calls on them.
class ChannelTable {
 public:
  explicit ChannelTable(platform::Files& files);
  ~ChannelTable();

  void openForInput(std::string_view name, int channel);
  float readNumber(int channel) { return open(channel).readNumber(); }
  Text readLine(int channel) { return Text(open(channel).readLine()); }
  /// Reads one line into `value`, reusing its storage.
  void readLineInto(int channel, Text& value);
  /// Reads one line without copying it: the view stays valid until the
  /// next operation on the channel.
  std::string_view readLineView(int channel) { return open(channel).readLine(); }
  /// The line read last; it stays while endOfFile looks ahead, until the
  /// channel reads another line or is closed.
  std::string_view lastLine(int channel) { return open(channel).lastLine(); }
  bool endOfFile(int channel) { return open(channel).endOfFile(); }
  /// Closes the channel; a channel that is not open is ignored.
  void closeChannel(int channel);
  /// Closes every open channel and ignores failures: used by the ends.
  void closeAll() noexcept;

 private:
  ListChannel& open(int channel) {
    if (channel < 1 || channel > 255 || !channels_[channel]) raiseBadChannel();
    return *channels_[channel];
  }
  [[noreturn]] static void raiseBadChannel();

  platform::Files& files_;
  std::array<std::unique_ptr<ListChannel>, 256> channels_;
};

/// `value` becomes `line`; error 14 when there is no memory for it.
void storeText(Text& value, std::string_view line);

}  // namespace kelvoma
