#include "picker/list_reader.h"

#include <bit>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "picker/number_field.h"
#include "runtime/errors.h"

namespace kelvoma {
namespace {

static_assert(ListChannel::kMaxValue == kMaxTextLength - 1);

constexpr int kCR = 13;
constexpr int kLF = 10;
constexpr int kNul = 0;
constexpr int kBlank = 32;
constexpr int kComma = 44;

/// Where the bytes that matter to a line lie in a 64-byte chunk, one bit a
/// byte.
struct ChunkBits {
  std::uint64_t cr;
  std::uint64_t lf;
  /// NUL or 26.
  std::uint64_t odd;
};

/// What the fast way of skipLines needs of a chunk.
struct Plain {
  std::uint64_t cr;
  /// Whether the chunk holds a NUL, a 26 or an LF that does not come right
  /// after a CR.
  bool odd;
};
/// The same of two chunks.
struct Pair {
  std::uint64_t cr[2];
  bool odd;
};
inline Pair bothOf(Plain first, Plain second) {
  return {{first.cr, second.cr}, first.odd || second.odd};
}

// Each way of finding the bytes gives, for the 64 bytes at `at`, the ChunkBits
// (bitsOf), the bits of all four stop bytes together (stopsOf) and the Plain
// (plainOf, which looks at the byte before `at` too).

struct PortableBits {
  static ChunkBits bitsOf(const std::uint8_t* at) {
    ChunkBits bits{0, 0, 0};
    for (int i = 0; i < 64; ++i) {
      std::uint64_t bit = std::uint64_t{1} << i;
      std::uint8_t byte = at[i];
      if (byte == kCR) bits.cr |= bit;
      if (byte == kLF) bits.lf |= bit;
      if (byte == kNul || byte == 26) bits.odd |= bit;
    }
    return bits;
  }
  static std::uint64_t stopsOf(const std::uint8_t* at) {
    ChunkBits bits = bitsOf(at);
    return bits.cr | bits.lf | bits.odd;
  }
  static Plain plainOf(const std::uint8_t* at) {
    ChunkBits bits = bitsOf(at);
    std::uint64_t crBefore = at[-1] == kCR ? 1 : 0;
    return {bits.cr, (bits.odd | (bits.lf & ~((bits.cr << 1) | crBefore))) != 0};
  }
  static Pair pairOf(const std::uint8_t* at) { return bothOf(plainOf(at), plainOf(at + 64)); }
};

#if defined(__SSE2__)
#define KELVOMA_HAVE_SSE2_WAY 1
struct Sse2Bits {
  static std::uint64_t part(__m128i equal, int at) {
    return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(equal)))
           << (16 * at);
  }
  static ChunkBits bitsOf(const std::uint8_t* at) {
    ChunkBits bits{0, 0, 0};
    for (int i = 0; i < 4; ++i) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i));
      bits.cr |= part(_mm_cmpeq_epi8(v, _mm_set1_epi8(kCR)), i);
      bits.lf |= part(_mm_cmpeq_epi8(v, _mm_set1_epi8(kLF)), i);
      bits.odd |= part(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()),
                                    _mm_cmpeq_epi8(v, _mm_set1_epi8(26))),
                       i);
    }
    return bits;
  }
  static std::uint64_t stopsOf(const std::uint8_t* at) {
    std::uint64_t stops = 0;
    for (int i = 0; i < 4; ++i) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i));
      stops |= part(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()),
                                              _mm_cmpeq_epi8(v, _mm_set1_epi8(kLF))),
                                 _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(kCR)),
                                              _mm_cmpeq_epi8(v, _mm_set1_epi8(26)))),
                    i);
    }
    return stops;
  }
  static Plain plainOf(const std::uint8_t* at) {
    std::uint64_t cr = 0;
    __m128i odd = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i));
      __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i - 1));
      cr |= part(_mm_cmpeq_epi8(v, _mm_set1_epi8(kCR)), i);
      __m128i lone = _mm_andnot_si128(_mm_cmpeq_epi8(before, _mm_set1_epi8(kCR)),
                                      _mm_cmpeq_epi8(v, _mm_set1_epi8(kLF)));
      odd =
          _mm_or_si128(odd, _mm_or_si128(lone, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()),
                                                            _mm_cmpeq_epi8(v, _mm_set1_epi8(26)))));
    }
    return {cr, _mm_movemask_epi8(odd) != 0};
  }
  static Pair pairOf(const std::uint8_t* at) { return bothOf(plainOf(at), plainOf(at + 64)); }
};
#endif

/// The first chunk from `chunk` on that holds a stop byte, of those that
/// `inFirst` marks in the first one, and all the stop bytes of that chunk.
template <typename Bits>
[[gnu::always_inline]] inline ChunkStops searchStop(const std::uint8_t* chunk,
                                                    std::uint64_t inFirst) {
  std::uint64_t stops = Bits::stopsOf(chunk);
  if ((stops & inFirst) != 0) return {chunk, stops};
  do {
    chunk += 64;
    stops = Bits::stopsOf(chunk);
  } while (stops == 0);
  return {chunk, stops};
}

/// What a run of plain lines came to: how many, and where the line after
/// them starts. The last of them ends at the CR before that.
struct PlainRun {
  std::size_t count;
  /// The start of the last line, when there is one.
  const std::uint8_t* lastStart;
  const std::uint8_t* next;
};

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
    return lastEnds == 0 ? nullptr : lastChunk + (std::bit_width(lastEnds) - 1);
  }
  const std::uint8_t* next() const {
    const std::uint8_t* end = lastEnd();
    return end == nullptr ? from : afterLineEnd(end);
  }
  /// The start of the last line taken: after the end before it.
  const std::uint8_t* lastStart() const {
    std::uint64_t before = lastEnds & ~(std::uint64_t{1} << (std::bit_width(lastEnds) - 1));
    if (before != 0) return afterLineEnd(lastChunk + (std::bit_width(before) - 1));
    return RunState{from, 0, earlierChunk, earlierEnds}.next();
  }
};

/// Takes the plain lines that end in the chunk at `chunk`, one at a time,
/// from the bytes that `inRun` marks, into `run`. Returns whether the run
/// goes on into the next chunk. Few chunks come here: out of line, it leaves
/// the loop over the others its registers.
template <typename Bits>
[[gnu::noinline]] bool takeLinesOfChunk(const std::uint8_t* chunk, std::uint64_t inRun,
                                        RunState& run) {
  constexpr std::size_t kMaxValue = ListChannel::kMaxValue;
  ChunkBits bits = Bits::bitsOf(chunk);
  std::uint64_t cr = bits.cr & inRun;
  const std::uint8_t* next = run.next();
  std::uint64_t crBefore = run.lastEnd() == chunk - 1 ? 1 : 0;
  // The bytes no plain line holds: NUL, 26, and an LF that does not come
  // right after the CR of a line. Every one of them lies after the last
  // line taken.
  std::uint64_t stops = (bits.odd | (bits.lf & ~((cr << 1) | crBefore))) & inRun;
  for (; cr != 0; cr &= cr - 1) {
    int at = std::countr_zero(cr);
    const std::uint8_t* end = chunk + at;
    if ((stops & ((std::uint64_t{1} << at) - 1)) != 0) return false;
    if (static_cast<std::size_t>(end - next) > kMaxValue) return false;
    // The CR is before the end of the data (the 26 there is no CR), so the
    // byte after it is in the buffer, and so is the one after an LF.
    const std::uint8_t* after = afterLineEnd(end);
    if (*after == 26) return false;
    run.took(chunk, std::uint64_t{1} << at);
    next = after;
    if (--run.left == 0) return false;
  }
  // The line after goes on into the next chunk (or starts there, after the
  // LF of a CR at the end of this one). If that chunk is taken whole, its
  // first line must be within the limit too.
  return stops == 0 && chunk + 128 - next <= static_cast<std::ptrdiff_t>(kMaxValue);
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
    return static_cast<std::size_t>(chunk + 128 - run.lastChunk) <= ListChannel::kMaxValue;
  }
  // Every line that ends in this chunk is within the limit: the chunks
  // before it saw to that.
  auto lines = static_cast<std::size_t>(std::popcount(cr));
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
[[gnu::always_inline]] inline PlainRun scanPlainLines(const std::uint8_t* block,
                                                      const std::uint8_t* from, std::size_t most) {
  auto offset = static_cast<std::size_t>(from - block);
  const std::uint8_t* chunk = block + (offset & ~std::size_t{63});
  RunState run{from, most, chunk, 0};
  // The state goes to takeLinesOfChunk as a copy, so that the loop keeps its
  // own in registers.
  RunState taken = run;
  bool goesOn = takeLinesOfChunk<Bits>(chunk, ~std::uint64_t{0} << (offset & 63), taken);
  run = taken;
  if (goesOn) {
    for (;;) {
      chunk += 64;
      // Two chunks at a time while both are plain; one when the pair is not.
      Pair pair = Bits::pairOf(chunk);
      if (!pair.odd) {
        // The common pairs first: both end lines (short lines), or neither
        // does (long ones).
        if (pair.cr[0] != 0 && pair.cr[1] != 0) {
          auto lines =
              static_cast<std::size_t>(std::popcount(pair.cr[0]) + std::popcount(pair.cr[1]));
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
                   static_cast<std::size_t>(chunk + 192 - run.lastChunk) <=
                       ListChannel::kMaxValue) {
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
        if (!plain.odd && takesWhole(chunk, plain.cr, kEndsBeforeTheLastTwoBytes, run)) continue;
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

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KELVOMA_HAVE_AVX2_WAY 1
struct Avx2Bits {
  __attribute__((target("avx2"))) static std::uint64_t mask(__m256i low, __m256i high) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high)))
            << 32);
  }
  __attribute__((target("avx2"))) static ChunkBits bitsOf(const std::uint8_t* at) {
    __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
    __m256i cr = _mm256_set1_epi8(kCR);
    __m256i lf = _mm256_set1_epi8(kLF);
    __m256i mark = _mm256_set1_epi8(26);
    __m256i nul = _mm256_setzero_si256();
    return {mask(_mm256_cmpeq_epi8(low, cr), _mm256_cmpeq_epi8(high, cr)),
            mask(_mm256_cmpeq_epi8(low, lf), _mm256_cmpeq_epi8(high, lf)),
            mask(_mm256_or_si256(_mm256_cmpeq_epi8(low, nul), _mm256_cmpeq_epi8(low, mark)),
                 _mm256_or_si256(_mm256_cmpeq_epi8(high, nul), _mm256_cmpeq_epi8(high, mark)))};
  }
  /// A byte equals the entry of this table for its low four bits only when
  /// it is NUL, LF or CR (a byte from 128 up looks up 0); 26 is compared on
  /// its own.
  __attribute__((target("avx2"))) static __m256i stops32(const std::uint8_t* at) {
    const __m256i table = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kLF, 0, 0, kCR, 0, 0,  //
                                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kLF, 0, 0, kCR, 0, 0);
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    return _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_shuffle_epi8(table, v)),
                           _mm256_cmpeq_epi8(v, _mm256_set1_epi8(26)));
  }
  __attribute__((target("avx2"))) static std::uint64_t stopsOf(const std::uint8_t* at) {
    return mask(stops32(at), stops32(at + 32));
  }
  /// CR, and NUL, 26 or a lone LF, in the 32 bytes at `at`.
  __attribute__((target("avx2"))) static __m256i odd32(const std::uint8_t* at, __m256i& cr) {
    // A byte equals the entry of this table for its low four bits only when
    // it is NUL or 26 (a byte from 128 up looks up 0; 0x80 is no byte below
    // 128).
    constexpr char k = static_cast<char>(0x80);
    const __m256i table = _mm256_setr_epi8(0, k, k, k, k, k, k, k, k, k, 26, k, k, k, k, k,  //
                                           0, k, k, k, k, k, k, k, k, k, 26, k, k, k, k, k);
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 1));
    cr = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(kCR));
    __m256i lone = _mm256_andnot_si256(_mm256_cmpeq_epi8(before, _mm256_set1_epi8(kCR)),
                                       _mm256_cmpeq_epi8(v, _mm256_set1_epi8(kLF)));
    return _mm256_or_si256(lone, _mm256_cmpeq_epi8(v, _mm256_shuffle_epi8(table, v)));
  }
  __attribute__((target("avx2"))) static Plain plainOf(const std::uint8_t* at) {
    __m256i crLow, crHigh;
    __m256i odd = _mm256_or_si256(odd32(at, crLow), odd32(at + 32, crHigh));
    return {mask(crLow, crHigh), _mm256_testz_si256(odd, odd) == 0};
  }
  __attribute__((target("avx2"))) static Pair pairOf(const std::uint8_t* at) {
    __m256i cr0, cr1, cr2, cr3;
    __m256i odd = _mm256_or_si256(_mm256_or_si256(odd32(at, cr0), odd32(at + 32, cr1)),
                                  _mm256_or_si256(odd32(at + 64, cr2), odd32(at + 96, cr3)));
    return {{mask(cr0, cr1), mask(cr2, cr3)}, _mm256_testz_si256(odd, odd) == 0};
  }
};

// The AVX2 way also takes BMI1 (tzcnt) and POPCNT, which processors with
// AVX2 have; all three are asked of the processor.
__attribute__((target("avx2,bmi,popcnt"))) ChunkStops searchStopAvx2(const std::uint8_t* chunk,
                                                                     std::uint64_t inFirst) {
  return searchStop<Avx2Bits>(chunk, inFirst);
}
__attribute__((target("avx2,bmi,popcnt"))) PlainRun scanPlainLinesAvx2(const std::uint8_t* block,
                                                                       const std::uint8_t* from,
                                                                       std::size_t most) {
  return scanPlainLines<Avx2Bits>(block, from, most);
}

bool cpuHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("popcnt");
}
#endif

ScanWay bestScanWay() {
#if defined(KELVOMA_HAVE_AVX2_WAY)
  if (cpuHasAvx2()) return ScanWay::avx2;
#endif
#if defined(KELVOMA_HAVE_SSE2_WAY)
  return ScanWay::sse2;
#else
  return ScanWay::portable;
#endif
}

ScanWay chosenScanWay = bestScanWay();

ChunkStops searchStopAnyWay(const std::uint8_t* chunk, std::uint64_t inFirst) {
  switch (chosenScanWay) {
#if defined(KELVOMA_HAVE_AVX2_WAY)
    case ScanWay::avx2:
      return searchStopAvx2(chunk, inFirst);
#endif
#if defined(KELVOMA_HAVE_SSE2_WAY)
    case ScanWay::sse2:
      return searchStop<Sse2Bits>(chunk, inFirst);
#endif
    default:
      return searchStop<PortableBits>(chunk, inFirst);
  }
}

PlainRun scanPlainLinesAnyWay(const std::uint8_t* block, const std::uint8_t* from,
                              std::size_t most) {
  switch (chosenScanWay) {
#if defined(KELVOMA_HAVE_AVX2_WAY)
    case ScanWay::avx2:
      return scanPlainLinesAvx2(block, from, most);
#endif
#if defined(KELVOMA_HAVE_SSE2_WAY)
    case ScanWay::sse2:
      return scanPlainLines<Sse2Bits>(block, from, most);
#endif
    default:
      return scanPlainLines<PortableBits>(block, from, most);
  }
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
    try {
      field.push_back(static_cast<char>(byte));
    } catch (const std::bad_alloc&) {
      raiseError(kOutOfStringSpace);
    }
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

bool scanWayAvailable(ScanWay way) {
  switch (way) {
    case ScanWay::portable:
      return true;
    case ScanWay::sse2:
#if defined(KELVOMA_HAVE_SSE2_WAY)
      return true;
#else
      return false;
#endif
    case ScanWay::avx2:
#if defined(KELVOMA_HAVE_AVX2_WAY)
      return cpuHasAvx2();
#else
      return false;
#endif
  }
  return false;
}

void chooseScanWay(ScanWay way) {
  if (scanWayAvailable(way)) chosenScanWay = way;
}

ScanWay scanWay() { return chosenScanWay; }

const std::uint8_t* ListChannel::searchStops(const std::uint8_t* chunk, std::uint64_t atOrAfter) {
  ChunkStops found = searchStopAnyWay(chunk, atOrAfter);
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
  PlainRun run = scanPlainLinesAnyWay(block_, cursor_, most);
  if (run.count == 0) return 0;
  // The last line ends at the CR before the next.
  const std::uint8_t* end = run.next - (run.next[-1] == kLF ? 2 : 1);
  line_ = {reinterpret_cast<const char*>(run.lastStart),
           static_cast<std::size_t>(end - run.lastStart)};
  cursor_ = run.next;
  return run.count;
}

ChannelTable::ChannelTable(platform::Files& files) : files_(files) {}

ChannelTable::~ChannelTable() { closeAll(); }

void ChannelTable::raiseBadChannel() { raiseError(kBadFileNumber); }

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

void ChannelTable::readLineInto(int channel, Text& value) {
  storeText(value, open(channel).readLine());
}

void storeText(Text& value, std::string_view line) {
  try {
    value.assign(line);
  } catch (const std::bad_alloc&) {
    raiseError(kOutOfStringSpace);
  }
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
