// How fast the console prints text that scrolls: a line of 32,766 bytes in
// which every other byte is a line feed (an entry the report shows may be
// such a line), on the grids of 80 x 25 and 80 x 50, drawn on the in-memory
// display. Each line feed at the bottom scrolls the viewport; the argument
// is the terminal's rows.
#include <benchmark/benchmark.h>

#include <string>

#include "runtime/text_console.h"
#include "support/fake_platform.h"

namespace {

void BM_PrintLineOfLineFeeds(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  std::string line;
  while (line.size() + 2 <= 32766) line += "x\n";
  kelvoma::testing::FakeDisplay display(80, rows);
  kelvoma::testing::FakeOutput output;
  kelvoma::testing::FakePrinter printer;
  const kelvoma::platform::TerminalFacts facts{true, true, true, 80, rows};
  kelvoma::TextConsole console(facts, display, output, printer);
  console.clearScreen();
  for (auto _ : state) {
    console.printText(line);
    benchmark::DoNotOptimize(console.row());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
  state.counters["scrolls/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * (static_cast<double>(line.size()) / 2),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PrintLineOfLineFeeds)->Arg(25)->Arg(50);

}  // namespace

BENCHMARK_MAIN();
