// The search of a list channel's buffer for the bytes that matter to a line
// (CR, LF, NUL and 26), 64 bytes at a time. Positions count from the start
// of the block being read; a chunk is the 64 bytes at a multiple of 64 from
// there, and bit i of a chunk's mask stands for the chunk's byte i.
//
// The search is written once and built for each instruction set: plain C++,
// SSE2 and AVX2 (with BMI1 and POPCNT) on x86-64. All give the same results.
// The best one the processor has is taken from the start; tests and
// benchmarks choose each in turn.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvoma {

/// The longest line value: 32,766 bytes.
inline constexpr std::size_t kMaxLineValue = 32766;

/// A chunk and where its CRs, LFs, NULs and 26s are, one bit a byte.
struct ChunkStops {
  const std::uint8_t* chunk;
  std::uint64_t stops;
};

/// What a run of plain lines came to: how many, and where the line after
/// them starts. The last of them ends at the CR before that.
struct PlainRun {
  std::size_t count;
  /// The start of the last line, when there is one.
  const std::uint8_t* lastStart;
  const std::uint8_t* next;
};

/// One instruction set's search.
struct ChunkScanner {
  /// The first chunk from `chunk` on that holds a stop byte, of those that
  /// `inFirst` marks in the first one, and all the stop bytes of that chunk.
  /// A stop byte must come: the buffer holds a 26 after its data.
  ChunkStops (*findStops)(const std::uint8_t* chunk, std::uint64_t inFirst);
  /// The run of plain lines from `from` in the block at `block`, at most
  /// `most` (at least 1) of them: lines that hold no CR, LF, NUL or 26, end
  /// in a CR (with or without an LF after it), hold at most kMaxLineValue
  /// bytes and are followed by a byte that is not a 26.
  PlainRun (*scanPlainLines)(const std::uint8_t* block, const std::uint8_t* from, std::size_t most);
};

/// The builds of the search, one for each instruction set of the processor
/// it may use: plain C++, SSE2, AVX2 (with BMI and POPCNT).
enum class InstructionSetVariant { portable, sse2, avx2 };
bool scanVariantAvailable(InstructionSetVariant variant);
/// Takes `variant` from here on, when it is available; not while a channel is
/// being read on another thread.
void chooseScanVariant(InstructionSetVariant variant);
InstructionSetVariant scanVariant();

/// The search of the variant taken.
extern ChunkScanner chosenScanner;

}  // namespace kelvoma
