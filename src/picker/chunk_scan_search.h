// The search of chunk_scan.h written once for every instruction-set variant,
// over the byte finders of an instruction set (a Bits type: bitsOf, stopsOf, plainOf and pairOf of
// the 64 bytes at a position, plainOf and pairOf looking at the byte before it too). Each
// chunk_scan_*.cc builds it with its own compile flags.
//
// Everything here has internal linkage and calls no out-of-line library
// function: a function compiled for AVX2 in one source must never be the
// copy the linker hands to another.
#pragma once

#include <cstddef>
#include <cstdint>

#include "picker/chunk_scan.h"

namespace kelvoma {

extern const ChunkScanner kPortableScanner;
extern const ChunkScanner kSse2Scanner;
extern const ChunkScanner kAvx2Scanner;

namespace {

constexpr int kCR = 13;
constexpr int kLF = 10;
constexpr int kNul = 0;
constexpr int kEndMark = 26;

/// Where the bytes that matter to a line lie in a 64-byte chunk, one bit a
/// byte.
struct ChunkBits {
  std::uint64_t cr;
  std::uint64_t lf;
  std::uint64_t nulOrEndMark;
};

/// What the fast way of skipLines needs of a chunk.
struct Plain {
  std::uint64_t cr;
  /// Whether the chunk is more than plain lines: it holds a NUL, a 26 or an
  /// LF that does not come right after a CR.
  bool notPlain;
};
/// The same of two chunks.
struct Pair {
  std::uint64_t cr[2];
  bool notPlain;
};
inline Pair bothOf(Plain first, Plain second) {
  return {{first.cr, second.cr}, first.notPlain || second.notPlain};
}

inline int popCount(std::uint64_t bits) { return __builtin_popcountll(bits); }
/// The number of the lowest set bit; `bits` is not 0.
inline int lowestBit(std::uint64_t bits) { return __builtin_ctzll(bits); }
/// One more than the number of the highest set bit; 0 for 0.
inline int bitWidth(std::uint64_t bits) { return bits == 0 ? 0 : 64 - __builtin_clzll(bits); }

/// The first chunk from `chunk` on that holds a stop byte, of those that
/// `inFirst` marks in the first one, and all the stop bytes of that chunk.
template <typename Bits>
[[gnu::always_inline]] inline ChunkStops searchStopWith(const std::uint8_t* chunk,
                                                        std::uint64_t inFirst) {
  std::uint64_t stops = Bits::stopsOf(chunk);
  if ((stops & inFirst) != 0) return {chunk, stops};
  do {
    chunk += 64;
    stops = Bits::stopsOf(chunk);
  } while (stops == 0);
  return {chunk, stops};
}

/// Where the line after the line end at `end` starts.
inline const std::uint8_t* afterLineEnd(const std::uint8_t* end) {
  return end + 1 + (end[1] == kLF ? 1 : 0);
}

/// Where a run of plain lines (ListChannel::skipLines) stands.
struct RunState {
  const std::uint8_t* from;
  /// The lines the run may still take.
  std::size_t left;
  /// The chunk of the CR of the last line taken (of `from` before the
  /// first), and that CR's bit as the highest of lastEnds (0 before the
  /// first). The line after starts after it, so at or after lastChunk.
  const std::uint8_t* lastChunk;
  std::uint64_t lastEnds;
  /// lastChunk and lastEnds as they were before the last lines were taken.
  const std::uint8_t* earlierChunk = nullptr;
  std::uint64_t earlierEnds = 0;

  /// The lines with these ends in `chunk` are taken.
  void took(const std::uint8_t* chunk, std::uint64_t ends) {
    earlierChunk = lastChunk;
    earlierEnds = lastEnds;
    lastChunk = chunk;
    lastEnds = ends;
  }
  const std::uint8_t* lastEnd() const {
    return lastEnds == 0 ? nullptr : lastChunk + (bitWidth(lastEnds) - 1);
  }
  const std::uint8_t* next() const {
    const std::uint8_t* end = lastEnd();
    return end == nullptr ? from : afterLineEnd(end);
  }
  /// The start of the last line taken: after the end before it. Asked only
  /// once a line was taken, when lastEnds holds its CR's bit.
  const std::uint8_t* lastStart() const {
    // The analyzer does not follow that a line taken (run.left below most)
    // always comes with its bit in lastEnds, so it sees a shift by -1.
    // NOLINTNEXTLINE(clang-analyzer-core.UndefinedBinaryOperatorResult)
    std::uint64_t before = lastEnds & ~(std::uint64_t{1} << (bitWidth(lastEnds) - 1));
    if (before != 0) return afterLineEnd(lastChunk + (bitWidth(before) - 1));
    return RunState{from, 0, earlierChunk, earlierEnds}.next();
  }
};

/// Takes the plain lines that end in the chunk at `chunk`, one at a time,
/// from the bytes that `inRun` marks, into `run`. Returns whether the run
/// goes on into the next chunk. Few chunks come here; it stays out of the
/// loop over the others.
template <typename Bits>
[[gnu::noinline]] bool takeLinesOfChunk(const std::uint8_t* chunk, std::uint64_t inRun,
                                        RunState& run) {
  ChunkBits bits = Bits::bitsOf(chunk);
  std::uint64_t cr = bits.cr & inRun;
  const std::uint8_t* next = run.next();
  std::uint64_t crBefore = run.lastEnd() == chunk - 1 ? 1 : 0;
  // The bytes no plain line holds: NUL, 26, and an LF that does not come
  // right after the CR of a line. Every one of them lies after the last
  // line taken.
  std::uint64_t stops = (bits.nulOrEndMark | (bits.lf & ~((cr << 1) | crBefore))) & inRun;
  for (; cr != 0; cr &= cr - 1) {
    int at = lowestBit(cr);
    const std::uint8_t* end = chunk + at;
    if ((stops & ((std::uint64_t{1} << at) - 1)) != 0) return false;
    if (static_cast<std::size_t>(end - next) > kMaxLineValue) return false;
    // The CR is before the end of the data (the 26 there is no CR), so the
    // byte after it is in the buffer, and so is the one after an LF.
    const std::uint8_t* after = afterLineEnd(end);
    if (*after == kEndMark) return false;
    run.took(chunk, std::uint64_t{1} << at);
    next = after;
    if (--run.left == 0) return false;
  }
  // The line after goes on into the next chunk (or starts there, after the
  // LF of a CR at the end of this one). If that chunk is taken whole, its
  // first line must be within the limit too.
  return stops == 0 && chunk + 128 - next <= static_cast<std::ptrdiff_t>(kMaxLineValue);
}

/// Line ends only in the first 62 bytes of a chunk: the byte after the CR
/// of the last line, or after its LF, is then in the chunk too.
constexpr std::uint64_t kEndsBeforeTheLastTwoBytes = (std::uint64_t{1} << 62) - 1;

/// Takes the lines that end in a plain chunk (no NUL, 26 or lone LF), whose
/// CRs are `cr`, all at once when it can: when they are fewer than the run
/// may still take and lie within `ends`, or, when there are none, when the
/// line that goes on through the chunk stays well within the limit.
[[gnu::always_inline]] inline bool takesWhole(const std::uint8_t* chunk, std::uint64_t cr,
                                              std::uint64_t ends, RunState& run) {
  if (cr == 0) {
    // The line goes on. It started at or after lastChunk; the next chunk's
    // first line must be within the limit too.
    return static_cast<std::size_t>(chunk + 128 - run.lastChunk) <= kMaxLineValue;
  }
  // Every line that ends in this chunk is within the limit: the chunks
  // before it saw to that.
  auto lines = static_cast<std::size_t>(popCount(cr));
  if (lines >= run.left || (cr & ~ends) != 0) return false;
  run.left -= lines;
  run.took(chunk, cr);
  return true;
}

/// The run of plain lines (ListChannel::skipLines) from `from`, at most
/// `most` (at least 1) of them. Most chunks are taken whole: their CRs are
/// counted, and no line is looked at. The chunk of `from`, and any chunk
/// that holds a byte no plain line holds, ends the last lines it can take
/// or more, holds a CR in its last two bytes (which a 26 may follow in the
/// next chunk) or none in a line near the length limit, is taken a line at
/// a time.
template <typename Bits>
[[gnu::always_inline]] inline PlainRun scanPlainLinesWith(const std::uint8_t* block,
                                                          const std::uint8_t* from,
                                                          std::size_t most) {
  auto offset = static_cast<std::size_t>(from - block);
  const std::uint8_t* chunk = block + (offset & ~std::size_t{63});
  RunState run{from, most, chunk, 0};
  // takeLinesOfChunk works on a copy: the loop keeps its own state.
  RunState taken = run;
  bool goesOn = takeLinesOfChunk<Bits>(chunk, ~std::uint64_t{0} << (offset & 63), taken);
  run = taken;
  if (goesOn) {
    for (;;) {
      chunk += 64;
      // Two chunks at a time while both are plain; one when the pair is not.
      Pair pair = Bits::pairOf(chunk);
      if (!pair.notPlain) {
        // The common pairs first: both end lines (short lines), or neither
        // does (long ones).
        if (pair.cr[0] != 0 && pair.cr[1] != 0) {
          const std::size_t lines =
              static_cast<std::size_t>(popCount(pair.cr[0])) + popCount(pair.cr[1]);
          if (lines < run.left && (pair.cr[1] & ~kEndsBeforeTheLastTwoBytes) == 0) {
            run.left -= lines;
            run.earlierChunk = chunk;
            run.earlierEnds = pair.cr[0];
            run.lastChunk = chunk + 64;
            run.lastEnds = pair.cr[1];
            chunk += 64;
            continue;
          }
        } else if ((pair.cr[0] | pair.cr[1]) == 0 &&
                   static_cast<std::size_t>(chunk + 192 - run.lastChunk) <= kMaxLineValue) {
          chunk += 64;
          continue;
        }
        // A 26 right after a CR at the end of the first chunk would be in
        // the second, which holds none.
        if (takesWhole(chunk, pair.cr[0], ~std::uint64_t{0}, run)) {
          chunk += 64;
          if (takesWhole(chunk, pair.cr[1], kEndsBeforeTheLastTwoBytes, run)) continue;
        }
      } else {
        Plain plain = Bits::plainOf(chunk);
        if (!plain.notPlain && takesWhole(chunk, plain.cr, kEndsBeforeTheLastTwoBytes, run))
          continue;
      }
      taken = run;
      goesOn = takeLinesOfChunk<Bits>(chunk, ~std::uint64_t{0}, taken);
      run = taken;
      if (!goesOn) break;
    }
  }
  if (run.left == most) return {0, nullptr, from};
  return {most - run.left, run.lastStart(), run.next()};
}

}  // namespace
}  // namespace kelvoma
