// How fast the list file reader turns bytes into lines and the count field
// into a number, on a list held in memory (the kernel's copy is left out; the
// whole-program figures in run.sh include it). Each benchmark reads the list
// as the main sequence does: endOfFile, then readLine, whose value
// is looked at but not kept.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "picker/list_reader.h"
#include "runtime/errors.h"

namespace {

/// One file in memory, handed out in reads of the size the reader asks for.
class MemoryFiles : public kelvoma::platform::Files {
 public:
  explicit MemoryFiles(const std::string& data) : data_(data) {}
  kelvoma::platform::OpenResult openForReading(std::string_view) override {
    position_ = 0;
    return {3, 0};
  }
  kelvoma::platform::ReadResult read(int, std::span<std::uint8_t> into) override {
    std::size_t count = std::min(into.size(), data_.size() - position_);
    std::memcpy(into.data(), data_.data() + position_, count);
    position_ += count;
    return {count, 0};
  }
  kelvoma::platform::ErrorNumber close(int) override { return 0; }

 private:
  const std::string& data_;
  std::size_t position_ = 0;
};

/// About `size` bytes of lines of `line` (end included), after a count line.
std::string makeList(std::size_t size, const std::string& line) {
  std::string list = "1\r\n";
  while (list.size() + line.size() <= size) list += line;
  return list;
}

void readLines(benchmark::State& state, const std::string& list) {
  MemoryFiles files(list);
  for (auto _ : state) {
    kelvoma::ChannelTable channels(files);
    channels.openForInput("kelvoma.cfg", 1);
    benchmark::DoNotOptimize(channels.readNumber(1));
    std::size_t lines = 0;
    while (!channels.endOfFile(1)) {
      std::string_view line = channels.readLineView(1);
      benchmark::DoNotOptimize(line.data());
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
    channels.closeChannel(1);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
}

constexpr std::size_t kListSize = 16 << 20;
const std::string kShort = std::string(38, 'S');

void BM_LinesCrLf(benchmark::State& state) {
  static const std::string list = makeList(kListSize, kShort + "\r\n");
  readLines(state, list);
}
void BM_LinesCrOnly(benchmark::State& state) {
  static const std::string list = makeList(kListSize, kShort + "\r");
  readLines(state, list);
}
void BM_LinesLongCrLf(benchmark::State& state) {
  static const std::string list = makeList(kListSize, std::string(4094, 'L') + "\r\n");
  readLines(state, list);
}
/// Lines that hold LFs and NULs, which the reader takes byte by byte.
void BM_LinesWithLfAndNul(benchmark::State& state) {
  static const std::string list =
      makeList(kListSize, std::string(18, 'S') + "\n" + std::string(9, 'T') + '\0' + "U\r\n");
  readLines(state, list);
}

/// The count field alone, at its longest: 32,766 bytes of digits, tabs and LFs.
void BM_CountField(benchmark::State& state) {
  std::string field;
  while (field.size() + 3 < 32766) field += "12\t";
  field += "\r\n";
  MemoryFiles files(field);
  for (auto _ : state) {
    kelvoma::ChannelTable channels(files);
    channels.openForInput("kelvoma.cfg", 1);
    try {
      benchmark::DoNotOptimize(channels.readNumber(1));
    } catch (const kelvoma::EndOfRun&) {
      // too many digits for a Single: 6 "Overflow" is part of what is measured
    }
    channels.closeChannel(1);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * field.size()));
}

BENCHMARK(BM_LinesCrLf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesCrOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesLongCrLf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesWithLfAndNul)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountField)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
