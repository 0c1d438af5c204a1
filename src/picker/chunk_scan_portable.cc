// The search of chunk_scan.h in plain C++, for every processor.
#include "picker/chunk_scan_search.h"

namespace kelvoma {
namespace {

// Classifies the 64 bytes of a chunk one at a time and supplies the operations that the shared
// search templates are instantiated with.
struct PortableBits {
  static ChunkBits bitsOf(const std::uint8_t* at) {
    ChunkBits bits{0, 0, 0};
    for (int i = 0; i < 64; ++i) {
      std::uint64_t bit = std::uint64_t{1} << i;
      std::uint8_t byte = at[i];
      // Most bytes are none of them.
      if (byte == kCR) [[unlikely]]
        bits.cr |= bit;
      if (byte == kLF) [[unlikely]]
        bits.lf |= bit;
      if (byte == kNul || byte == kEndMark) [[unlikely]]
        bits.nulOrEndMark |= bit;
    }
    return bits;
  }
  static std::uint64_t stopsOf(const std::uint8_t* at) {
    ChunkBits bits = bitsOf(at);
    return bits.cr | bits.lf | bits.nulOrEndMark;
  }
  static Plain plainOf(const std::uint8_t* at) {
    ChunkBits bits = bitsOf(at);
    // Reads the byte before the chunk, which must therefore be readable, to learn whether an LF at
    // bit 0 belongs to a CR.
    std::uint64_t crBefore = at[-1] == kCR ? 1 : 0;
    // Shifting the CRs up by one marks where a paired LF may stand: a CR at bit 4 excuses an LF at
    // bit 5. An LF left over, a NUL or a 26 makes the chunk not plain.
    return {bits.cr, (bits.nulOrEndMark | (bits.lf & ~((bits.cr << 1) | crBefore))) != 0};
  }
  // The second call sees the first chunk's last byte as its predecessor, so a CR LF split across
  // the two stays a pair.
  static Pair pairOf(const std::uint8_t* at) { return bothOf(plainOf(at), plainOf(at + 64)); }
};

ChunkStops findStops(const std::uint8_t* chunk, std::uint64_t inFirst) {
  return searchStopWith<PortableBits>(chunk, inFirst);
}

PlainRun scanPlainLines(const std::uint8_t* block, const std::uint8_t* from, std::size_t most) {
  return scanPlainLinesWith<PortableBits>(block, from, most);
}

}  // namespace

const ChunkScanner kPortableScanner{findStops, scanPlainLines};

}  // namespace kelvoma
