// A list channel: the sequential reading of an open list file, line by line.
// The channel takes the bytes as they are: CR (or CR LF) ends a line, a lone
// LF is part of the value, and so is a CR right after one or more LFs, which
// ends nothing; NUL is dropped (and parts an LF from a CR after it) and byte
// 26 is the end of the data.
// The count field at the start of the file is cut by count_field.h, from
// nextByte() and putBack().
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <string_view>

#include "picker/chunk_scan.h"
#include "picker/text.h"
#include "platform/platform.h"
#include "runtime/channel_table.h"

namespace kelvoma {

/// One open channel: the file, its read buffer and the read position. Every
/// byte read can be put back once, since it stays in the buffer.
///
/// Lines are cut at the bytes that mean something to a line (CR, LF, NUL,
/// 26), which a search finds 64 bytes at a time; a 26 put after the data of
/// each block ends every search, so the end test of the common case is one
/// compare. A line that lies whole in the buffer and holds none of them but
/// its CR is not copied: the channel hands out a view of it. Lines that need
/// the byte rules are built in the channel's own line store, which has room
/// for the longest value from the open onwards, so reading allocates nothing.
///
/// skipLines() goes over many such lines at once, counting the CRs of each
/// 64 bytes, for loops that only count lines or look for the last one.
class ListChannel {
 public:
  /// Blocks of 64 KiB stay in the processor's near caches between the
  /// kernel's copy and the search; 128 KiB blocks make the copy several
  /// times slower.
  static constexpr std::size_t kBlockSize = 64 * 1024;
  /// A value holds at most 32,766 bytes.
  static constexpr std::size_t kMaxValue = kMaxLineValue;

  ListChannel(platform::Files& files, int handle);

  /// The next byte (0 to 255), or -1 at the end of data. A byte 26 is the end
  /// of data and stays the next byte.
  int nextByte() {
    std::uint8_t byte = *cursor_;
    if (byte == kEndMark) [[unlikely]]
      return nextByteAtMark();
    ++cursor_;
    return byte;
  }
  /// Puts back the byte nextByte() returned last.
  void putBack() { --cursor_; }

  bool endOfFile() {
    // Only a 26, real or the mark after the data, can mean the end; at the
    // end the next byte is always one of them.
    if (*cursor_ != kEndMark) [[likely]]
      return false;
    return endOfFileAtMark();
  }

  /// One line without its line end; error 62 at the end of data. The view
  /// stays valid until the next read; lastLine() gives the line until the
  /// next readLine.
  std::string_view readLine() {
    // Most lines lie whole in the buffer, with the CR that ends them and the
    // byte after it, and hold no other stop byte. Everything else (a 26 at
    // the position, a line across the end of the buffer, LF, NUL, a line too
    // long) takes the byte rules.
    const std::uint8_t* start = cursor_;
    const std::uint8_t* stop = findStop(start);
    auto length = static_cast<std::size_t>(stop - start);
    if (*stop == kCR && stop + 1 < end_ && length <= kMaxValue) [[likely]] {
      line_ = {reinterpret_cast<const char*>(start), length};
      cursor_ = stop + 1 + (stop[1] == kLF ? 1 : 0);
      return line_;
    }
    return readLineByRules();
  }
  /// Reads up to `most` lines, as many calls of readLine() would, as long
  /// as each is a plain line: one that lies whole in the block, holds no CR,
  /// LF, NUL or 26, ends in a CR (with or without an LF after it) and is
  /// followed in the block by a byte that is not a 26, so that endOfFile()
  /// after it is false without a read. Returns how many it read; lastLine()
  /// is the last of them. Stops at the first line that is not plain, which
  /// is left for readLine(); reads nothing from the file and raises nothing.
  std::size_t skipLines(std::size_t most);
  /// After a CR: consumes a directly following LF.
  void skipLineFeed();
  std::string_view lastLine() const { return line_; }

  int handle() const { return handle_; }

 private:
  static constexpr std::uint8_t kEndMark = 26;
  static constexpr std::uint8_t kCR = 13;
  static constexpr std::uint8_t kLF = 10;
  /// Room after the data of a block: the 26 after it, the rest of the
  /// 64-byte chunk that holds it, and the chunk after, which skipLines may
  /// look at with it.
  static constexpr std::size_t kTail = 128;

  /// The first CR, LF, NUL or 26 at or after `from`, which is at most end_:
  /// the 26 after the data ends every search. The stop bytes of the chunk
  /// where the last search ended are kept: the byte rules look for several
  /// in one chunk, and readLine for the next line's.
  const std::uint8_t* findStop(const std::uint8_t* from) {
    if (const std::uint8_t* kept = keptStop(from)) [[likely]]
      return kept;
    auto offset = static_cast<std::size_t>(from - block_);
    return searchStops(block_ + (offset & ~std::size_t{63}), ~std::uint64_t{0} << (offset & 63));
  }
  /// The first stop byte at or after `from` when the kept stop bytes are
  /// those of its chunk and hold one; null otherwise.
  const std::uint8_t* keptStop(const std::uint8_t* from) const {
    auto offset = static_cast<std::size_t>(from - block_);
    if (block_ + (offset & ~std::size_t{63}) != stops_.chunk) return nullptr;
    std::uint64_t ahead = stops_.stops & (~std::uint64_t{0} << (offset & 63));
    return ahead == 0 ? nullptr : stops_.chunk + std::countr_zero(ahead);
  }
  /// findStop() by a search from `chunk`, the chunk of the position, whose
  /// bytes from the position on `atOrAfter` marks.
  const std::uint8_t* searchStops(const std::uint8_t* chunk, std::uint64_t atOrAfter);

  /// Reads the next block; false (and at end) when there is none. The line
  /// last read moves to the line store first when it lies in the buffer.
  bool refill();
  /// nextByte() at a 26: the end of data, or a block read.
  int nextByteAtMark();
  /// endOfFile() at a 26.
  bool endOfFileAtMark();
  /// readLine() by the byte rules, for every line.
  std::string_view readLineByRules();
  /// Appends buffer bytes [from, to) to the line store under the length limit.
  void appendRun(const std::uint8_t* from, const std::uint8_t* to);

  platform::Files& files_;
  int handle_;
  /// A NUL, then the block of kBlockSize bytes at block_ and kTail more. The
  /// byte at end_ is a 26, and the bytes after it to the end of its 64-byte
  /// chunk (counted from block_) are blanks.
  std::unique_ptr<std::uint8_t[]> buffer_;
  const std::uint8_t* block_ = nullptr;
  /// The next byte, from block_ up to end_.
  const std::uint8_t* cursor_ = nullptr;
  /// The end of the data of the block.
  const std::uint8_t* end_ = nullptr;
  bool atEnd_ = false;
  /// The chunk where the last search for a stop byte ended, and its stop
  /// bytes; none after a block is read.
  ChunkStops stops_{nullptr, 0};
  /// The line last read: in the buffer or in the line store.
  std::string_view line_;
  /// Room for the longest value, reserved at the open.
  Text lineStore_;
};

/// The channels of the program, numbered 1 to 255.
using ListChannelTable = ChannelTable<ListChannel>;
extern template class ChannelTable<ListChannel>;

}  // namespace kelvoma
