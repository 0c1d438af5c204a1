// The search of chunk_scan.h in SSE2 (x86-64).
#include <emmintrin.h>

#include "picker/chunk_scan_search.h"

namespace kelvoma {
namespace {

// Loads are unaligned because chunks are counted from the start of the block, not from a 64-byte
// address.
struct Sse2Bits {
  // A matching byte is 0xFF in `equal` and gives one bit: byte 5 of part 2 becomes bit 37.
  // Widening comes before the shift, which reaches 48 and would overflow an int.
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
      bits.nulOrEndMark |= part(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()),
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
  // Reads at[-1] too, so the byte before the chunk must be readable.
  static Plain plainOf(const std::uint8_t* at) {
    std::uint64_t cr = 0;
    __m128i notPlain = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i));
      // The same 16 bytes one earlier, so each byte lines up with its predecessor, even across
      // parts and chunks: an LF at byte 0 is matched with a CR that ended the previous chunk.
      __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i - 1));
      cr |= part(_mm_cmpeq_epi8(v, _mm_set1_epi8(kCR)), i);
      // andnot inverts its first operand: LF here and no CR before.
      __m128i lone = _mm_andnot_si128(_mm_cmpeq_epi8(before, _mm_set1_epi8(kCR)),
                                      _mm_cmpeq_epi8(v, _mm_set1_epi8(kLF)));
      notPlain = _mm_or_si128(
          notPlain, _mm_or_si128(lone, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()),
                                                    _mm_cmpeq_epi8(v, _mm_set1_epi8(26)))));
    }
    return {cr, _mm_movemask_epi8(notPlain) != 0};
  }
  static Pair pairOf(const std::uint8_t* at) { return bothOf(plainOf(at), plainOf(at + 64)); }
};

// The search has no length limit: it ends only at a stop byte, so the 26 after the data must be
// there.
ChunkStops findStops(const std::uint8_t* chunk, std::uint64_t inFirst) {
  return searchStopWith<Sse2Bits>(chunk, inFirst);
}

PlainRun scanPlainLines(const std::uint8_t* block, const std::uint8_t* from, std::size_t most) {
  return scanPlainLinesWith<Sse2Bits>(block, from, most);
}

}  // namespace

// The extern declaration in the header gives this const external linkage; the functions it points
// to stay internal.
const ChunkScanner kSse2Scanner{findStops, scanPlainLines};

}  // namespace kelvoma
