// The search for the stop bytes in each instruction-set variant the processor has:
// every variant finds what the plain C++ one finds, for every position of a
// block, and none looks at a byte after the chunk of the 26 that ends the
// data. The choice of a variant keeps the one taken when the processor lacks the
// one asked for.
#include "picker/chunk_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kelvoma {
namespace {

/// A block as a list channel holds it: a NUL before it, the data, the 26
/// after the data and blanks to the end of its chunk, then 128 bytes left
/// from an earlier block (stop bytes among them), which no search may count.
class Block {
 public:
  explicit Block(const std::string& data) {
    std::size_t chunks = data.size() / 64 + 1;
    bytes_.assign(1 + chunks * 64 + 128, ' ');
    bytes_[0] = 0;
    for (std::size_t i = 0; i < data.size(); ++i)
      bytes_[1 + i] = static_cast<std::uint8_t>(data[i]);
    bytes_[1 + data.size()] = 26;
    for (std::size_t i = 1 + chunks * 64; i < bytes_.size(); ++i)
      bytes_[i] = "\r\nx\r\0\x1a"[i % 6];
    size_ = data.size();
  }
  const std::uint8_t* start() const { return bytes_.data() + 1; }
  std::size_t size() const { return size_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t size_;
};

/// Lists of the kinds a search meets: short and long plain lines, line ends
/// on every chunk offset, the bytes of the byte rules, and lines at the
/// length limit.
std::vector<std::string> sampleData() {
  std::vector<std::string> data = {"", "\r", "\r\n", "a\r\x1a", "\x1a"};
  std::string mixed;
  std::uint32_t state = 12345;
  for (int i = 0; i < 3000; ++i) {
    state = state * 1103515245u + 12345u;
    unsigned pick = (state >> 16) % 40;
    mixed.push_back(pick == 0 ? '\n' : pick == 1 ? '\0' : pick < 8 ? '\r' : 'a');
  }
  data.push_back(mixed);
  std::string lengths;
  for (int length = 0; length <= 140; ++length)
    lengths += std::string(length, 'b') + (length % 2 ? "\r" : "\r\n");
  data.push_back(lengths);
  for (std::size_t length : {kMaxLineValue - 1, kMaxLineValue, kMaxLineValue + 1})
    data.push_back("c\r\n" + std::string(length, 'd') + "\r\ne\r\n");
  return data;
}

ChunkScanner scannerOf(InstructionSetVariant variant) {
  chooseScanVariant(variant);
  return chosenScanner;
}

TEST(ChunkScan, EveryWayFindsWhatThePlainOneFinds) {
  const InstructionSetVariant best = scanVariant();
  const ChunkScanner portable = scannerOf(InstructionSetVariant::portable);
  for (InstructionSetVariant variant : {InstructionSetVariant::sse2, InstructionSetVariant::avx2}) {
    if (!scanVariantAvailable(variant)) continue;
    const ChunkScanner scanner = scannerOf(variant);
    for (const std::string& data : sampleData()) {
      Block block(data);
      // Every position of the shorter lists; in the lines at the limit, one
      // in 61, which meets every chunk offset.
      std::size_t step = data.size() > 20000 ? 61 : 1;
      for (std::size_t offset = 0; offset <= block.size(); offset += step) {
        SCOPED_TRACE("variant " + std::to_string(static_cast<int>(variant)) + ", " +
                     std::to_string(block.size()) + " bytes, from " + std::to_string(offset));
        const std::uint8_t* chunk = block.start() + (offset & ~std::size_t{63});
        std::uint64_t inFirst = ~std::uint64_t{0} << (offset & 63);
        ChunkStops expected = portable.findStops(chunk, inFirst);
        ChunkStops found = scanner.findStops(chunk, inFirst);
        ASSERT_EQ(found.chunk, expected.chunk);
        ASSERT_EQ(found.stops, expected.stops);
        ASSERT_LE(found.chunk, block.start() + block.size());
        for (std::size_t most : {std::size_t{1}, std::size_t{7}, SIZE_MAX}) {
          PlainRun plain = portable.scanPlainLines(block.start(), block.start() + offset, most);
          PlainRun run = scanner.scanPlainLines(block.start(), block.start() + offset, most);
          ASSERT_EQ(run.count, plain.count) << "at most " << most;
          ASSERT_LE(run.count, most);
          if (run.count == 0) continue;
          ASSERT_EQ(run.lastStart, plain.lastStart);
          ASSERT_EQ(run.next, plain.next);
          ASSERT_LE(run.next, block.start() + block.size());
        }
      }
    }
  }
  chooseScanVariant(best);
}

TEST(ChunkScan, AWayTheProcessorLacksIsNotTaken) {
  const InstructionSetVariant best = scanVariant();
  EXPECT_TRUE(scanVariantAvailable(InstructionSetVariant::portable));
  for (InstructionSetVariant variant : {InstructionSetVariant::portable,
                                        InstructionSetVariant::sse2, InstructionSetVariant::avx2}) {
    chooseScanVariant(InstructionSetVariant::portable);
    chooseScanVariant(variant);
    EXPECT_EQ(scanVariant(),
              scanVariantAvailable(variant) ? variant : InstructionSetVariant::portable);
  }
  chooseScanVariant(best);
  EXPECT_EQ(scanVariant(), best);
}

}  // namespace
}  // namespace kelvoma
