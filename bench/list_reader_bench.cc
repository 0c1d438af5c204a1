// How fast the list file reader turns bytes into lines and the count field
// into a number, on a list held in memory (the kernel's copy is left out; the
// whole-program figures in run.sh include it). The line benchmarks read the
// list as the destination loop does: readLine, whose value is looked at but
// not kept, endOfFile, then skipLines over the plain lines after it; the
// OneByOne ones call readLine for every line. The argument of each is the
// instruction-set variant of the search: 0 plain C++, 1 SSE2, 2 AVX2 (skipped where the processor
// has none).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "picker/chunk_scan.h"
#include "picker/count_field.h"
#include "picker/list_channel.h"
#include "picker/main_sequence.h"
#include "runtime/errors.h"
#include "support/fake_platform.h"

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

/// Takes the instruction-set variant of the benchmark's argument; false (and the
/// benchmark skipped) when the processor does not have it.
bool takeScanVariant(benchmark::State& state) {
  auto variant = static_cast<kelvoma::InstructionSetVariant>(state.range(0));
  if (!kelvoma::scanVariantAvailable(variant)) {
    state.SkipWithError("the processor does not have this instruction-set variant");
    return false;
  }
  kelvoma::chooseScanVariant(variant);
  return true;
}

void readLines(benchmark::State& state, const std::string& list, bool oneByOne = false) {
  if (!takeScanVariant(state)) return;
  MemoryFiles files(list);
  for (auto _ : state) {
    kelvoma::ListChannelTable channels(files);
    channels.openForInput("kelvoma.cfg", 1);
    benchmark::DoNotOptimize(kelvoma::readCountField(channels.channel(1)));
    kelvoma::ListChannel& channel = channels.channel(1);
    std::size_t lines = 0;
    while (!channel.endOfFile()) {
      std::string_view line = channel.readLine();
      benchmark::DoNotOptimize(line.data());
      ++lines;
      if (!oneByOne && !channel.endOfFile()) lines += channel.skipLines(SIZE_MAX);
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
void BM_LinesCrLfOneByOne(benchmark::State& state) {
  static const std::string list = makeList(kListSize, kShort + "\r\n");
  readLines(state, list, true);
}

/// The count field alone, at its longest: 32,766 bytes of digits, tabs and LFs.
void BM_CountField(benchmark::State& state) {
  std::string field;
  while (field.size() + 3 < 32766) field += "12\t";
  field += "\r\n";
  MemoryFiles files(field);
  for (auto _ : state) {
    kelvoma::ListChannelTable channels(files);
    channels.openForInput("kelvoma.cfg", 1);
    try {
      benchmark::DoNotOptimize(kelvoma::readCountField(channels.channel(1)));
    } catch (const kelvoma::EndOfRun&) {
      // too many digits for a Single: 6 "Overflow" is part of what is measured
    }
    channels.closeChannel(1);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * field.size()));
}

/// The whole main sequence on the fakes, the per-statement checks and the
/// Single count included, over 40-byte CR LF lines. `count` decides the loop:
/// a count beyond the entries runs every line through the counting loop (the
/// list runs out: a quiet end); a count of 1 picks the first entry and runs
/// the rest through the destination loop (then the report and the copy).
void mainSequence(benchmark::State& state, const char* count) {
  static const std::string entries = makeList(kListSize, kShort + "\r\n").substr(3);
  const std::string list = count + ("\r\n" + entries) + "C:\\DEST.DAT\r\n";
  // The list comes from memory as in the benchmarks above; the rest of the
  // system is the fakes.
  MemoryFiles files(list);
  kelvoma::testing::FakePlatform system;
  kelvoma::platform::Platform platform = system.platform();
  kelvoma::platform::Platform withList{files,
                                       platform.clock,
                                       platform.facts,
                                       platform.display,
                                       platform.output,
                                       platform.settings,
                                       platform.keyboard,
                                       platform.printer,
                                       platform.processes,
                                       platform.signals};
  for (auto _ : state) benchmark::DoNotOptimize(kelvoma::runKelvoma(withList));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
}
void BM_MainSequenceCounting(benchmark::State& state) { mainSequence(state, "2000000000"); }
void BM_MainSequenceDestination(benchmark::State& state) { mainSequence(state, "1"); }

BENCHMARK(BM_LinesCrLf)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesCrOnly)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesLongCrLf)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesWithLfAndNul)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesCrLfOneByOne)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountField)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MainSequenceCounting)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainSequenceDestination)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
