// The search of chunk_scan.h in AVX2 with BMI1 and POPCNT (x86-64); built for those alone.
#include <immintrin.h>

#include "picker/chunk_scan_search.h"

namespace kelvoma {
namespace {

struct Avx2Bits {
  static std::uint64_t mask(__m256i low, __m256i high) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high)))
            << 32);
  }
  static ChunkBits bitsOf(const std::uint8_t* at) {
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
  static __m256i stops32(const std::uint8_t* at) {
    const __m256i table = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kLF, 0, 0, kCR, 0, 0,  //
                                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kLF, 0, 0, kCR, 0, 0);
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    return _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_shuffle_epi8(table, v)),
                           _mm256_cmpeq_epi8(v, _mm256_set1_epi8(26)));
  }
  static std::uint64_t stopsOf(const std::uint8_t* at) {
    return mask(stops32(at), stops32(at + 32));
  }
  /// CR, and NUL, 26 or a lone LF, in the 32 bytes at `at`.
  static __m256i notPlain32(const std::uint8_t* at, __m256i& cr) {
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
  static Plain plainOf(const std::uint8_t* at) {
    __m256i crLow, crHigh;
    __m256i notPlain = _mm256_or_si256(notPlain32(at, crLow), notPlain32(at + 32, crHigh));
    return {mask(crLow, crHigh), _mm256_testz_si256(notPlain, notPlain) == 0};
  }
  static Pair pairOf(const std::uint8_t* at) {
    __m256i cr0, cr1, cr2, cr3;
    __m256i notPlain =
        _mm256_or_si256(_mm256_or_si256(notPlain32(at, cr0), notPlain32(at + 32, cr1)),
                        _mm256_or_si256(notPlain32(at + 64, cr2), notPlain32(at + 96, cr3)));
    return {{mask(cr0, cr1), mask(cr2, cr3)}, _mm256_testz_si256(notPlain, notPlain) == 0};
  }
};

ChunkStops findStops(const std::uint8_t* chunk, std::uint64_t inFirst) {
  return searchStopWith<Avx2Bits>(chunk, inFirst);
}

PlainRun scanPlainLines(const std::uint8_t* block, const std::uint8_t* from, std::size_t most) {
  return scanPlainLinesWith<Avx2Bits>(block, from, most);
}

}  // namespace

const ChunkScanner kAvx2Scanner{findStops, scanPlainLines};

}  // namespace kelvoma
