// Any bytes as the list file: the count and the lines that follow it, read as
// the main sequence reads them, end in values or one of the reader's errors,
// and the outcome is what the byte-at-a-time reference reader
// (reference/reference_reader.h) gives, however the file comes in blocks
// (one byte a read, three, 67, large blocks), whichever instruction-set
// variant searches it, and with skipLines taking runs of plain lines between
// the reads.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_input.h"
#include "picker/chunk_scan.h"
#include "picker/count_field.h"
#include "picker/list_channel.h"
#include "reference/compare.h"
#include "runtime/errors.h"
#include "support/fake_platform.h"

namespace {

using kelvoma::EndOfRun;
using kelvoma::InstructionSetVariant;
using kelvoma::ListChannelTable;

/// Stands for a line skipLines went over without showing it: no line is a
/// CR alone.
const std::string kSkipped = "\r";

/// Everything a run of the reader gave, in order.
struct Trace {
  std::uint32_t countBits = 0;
  bool countRead = false;
  std::vector<std::string> lines;
  std::vector<bool> endBefore;  ///< endOfFile() before each readLine
  int error = 0;                ///< the error that ended the reading, 0 for none
  bool operator==(const Trace&) const = default;
};

using kelvoma::fuzz::check;

bool isReaderError(int error) {
  // 62 at the end of data, 6 and 13 from the count, 5 for an overlong value.
  return error == 62 || error == 6 || error == 13 || error == 5;
}

/// What every line read holds, whatever the file.
KELVOMA_ORACLE void checkLines(const Trace& trace) {
  for (const std::string& line : trace.lines) {
    if (line == kSkipped) continue;
    check(line.size() <= kelvoma::kMaxTextLength - 1, "a line holds at most 32,766 bytes");
    check(line.find('\0') == std::string::npos, "NUL is never part of a line");
    check(line.find('\x1a') == std::string::npos, "the end mark is never part of a line");
    for (std::size_t at = line.find('\r'); at != std::string::npos; at = line.find('\r', at + 1))
      check(at > 0 && line[at - 1] == '\n', "a CR in a line comes right after an LF");
  }
}

/// The two traces are the same.
KELVOMA_ORACLE bool sameTrace(const Trace& a, const Trace& b) { return a == b; }

/// Reads the list; with `skipEvery`, calls skipLines after each readLine,
/// for at most 1 to skipEvery lines in turn (0: never).
Trace readAll(const std::string& bytes, std::size_t blockSize, std::size_t skipEvery = 0) {
  kelvoma::testing::FakeFiles files;
  files.contents["kelvoma.cfg"] = bytes;
  files.blockSize = blockSize;
  Trace trace;
  {
    ListChannelTable channels(files);
    try {
      channels.openForInput("kelvoma.cfg", 1);
      float count = kelvoma::readCountField(channels.channel(1));
      check(std::isfinite(count), "the count is a finite number");
      std::memcpy(&trace.countBits, &count, sizeof count);
      if (count == 0) trace.countBits = 0;  // +0 and -0 are the same count
      trace.countRead = true;
      // Every readLine before the end consumes at least one byte, so this ends.
      for (std::size_t i = 0; i <= bytes.size() + 1; ++i) {
        bool atEnd = channels.channel(1).endOfFile();
        check(atEnd == channels.channel(1).endOfFile(), "endOfFile moves nothing");
        trace.endBefore.push_back(atEnd);
        trace.lines.push_back(std::string(channels.channel(1).readLine()));
        check(!atEnd, "a line read at the end is error 62");
        if (skipEvery == 0) continue;
        std::size_t most = 1 + i % skipEvery;
        kelvoma::ListChannel& list = channels.channel(1);
        std::size_t taken = list.skipLines(most);
        check(taken <= most, "skipLines takes at most what it is asked for");
        if (taken == 0) continue;
        trace.endBefore.insert(trace.endBefore.end(), taken, false);
        trace.lines.insert(trace.lines.end(), taken - 1, kSkipped);
        trace.lines.push_back(std::string(list.lastLine()));
        check(!channels.channel(1).endOfFile(), "no run of plain lines ends at the end");
      }
      check(false, "the reading comes to an end");
    } catch (const EndOfRun& end) {
      check(end.kind == EndOfRun::Kind::error, "the reader raises numbered errors only");
      trace.error = end.error;
    }
    channels.closeChannel(1);
  }
  check(!files.anyOpen(), "the list file is closed");
  check(isReaderError(trace.error), "the reading ends in one of the reader's errors");
  check(trace.countRead || trace.lines.empty(), "no line before the count");
  if (trace.error == 62 && trace.countRead)
    check(!trace.endBefore.empty() && trace.endBefore.back(), "62 comes only at the end");
  checkLines(trace);
  return trace;
}

/// A trace with skipped lines is the trace of line by line reading, where
/// each line skipped over is a plain one.
KELVOMA_ORACLE bool sameLines(const Trace& skipping, const Trace& each) {
  if (skipping.lines.size() != each.lines.size() || skipping.endBefore != each.endBefore ||
      skipping.error != each.error || skipping.countBits != each.countBits ||
      skipping.countRead != each.countRead)
    return false;
  for (std::size_t i = 0; i < each.lines.size(); ++i) {
    if (skipping.lines[i] == kSkipped ? each.lines[i].find('\n') != std::string::npos
                                      : skipping.lines[i] != each.lines[i])
      return false;
  }
  return true;
}

/// The reference reader's trace, as a Trace.
KELVOMA_ORACLE Trace referenceOf(const std::string& bytes) {
  kelvoma::reference::ListTrace reference = kelvoma::reference::referenceTrace(bytes);
  Trace trace;
  trace.countBits = reference.countBits;
  trace.countRead = reference.countRead;
  trace.lines = std::move(reference.lines);  // taken over, not copied line by line
  trace.endBefore = std::move(reference.endBefore);
  trace.error = reference.error;
  return trace;
}

/// A way of reading: the block size, the runs skipLines takes (0: none) and
/// the instruction-set variant (the best the processor has, or another).
struct Way {
  std::size_t blockSize;
  std::size_t skipEvery;
  bool otherVariant;
};

constexpr Way kWays[] = {
    {1 << 20, 0, false},
    {1, 0, false},
    {3, 0, false},
    {67, 0, false},
    {1 << 20, 1, false},
    {1 << 20, 3, false},
    {1 << 20, 1000000, false},
    {67, 1, false},
    {67, 3, false},
    {67, 1000000, false},
    {1 << 20, 0, true},
    {1 << 20, 3, true},
};

/// The input read `way`, with every instruction-set variant but the best
/// one when the way asks for another.
std::vector<Trace> readWay(const std::string& bytes, const Way& way) {
  if (!way.otherVariant) return {readAll(bytes, way.blockSize, way.skipEvery)};
  std::vector<Trace> traces;
  const InstructionSetVariant best = kelvoma::scanVariant();
  for (InstructionSetVariant variant : {InstructionSetVariant::portable,
                                        InstructionSetVariant::sse2, InstructionSetVariant::avx2}) {
    if (variant == best || !kelvoma::scanVariantAvailable(variant)) continue;
    kelvoma::chooseScanVariant(variant);
    traces.push_back(readAll(bytes, way.blockSize, way.skipEvery));
    kelvoma::chooseScanVariant(best);
  }
  return traces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // The reader reads each input once, in one way chosen from a hash of its
  // bytes (block sizes of 1, 3, 67 bytes and large ones, line by line or
  // with skipLines taking runs of 1, 3 or a million lines, the other
  // instruction sets), and every way is held to the reference reader: each
  // way meets about one input in twelve, of every kind the campaign makes.
  std::uint32_t hash = 2166136261u;
  for (std::uint8_t byte : bytes) hash = (hash ^ byte) * 16777619u;
  const Way& way = kWays[hash % std::size(kWays)];
  const Trace expected = referenceOf(bytes);
  const std::vector<Trace> traces = readWay(bytes, way);
  for (const Trace& trace : traces) {
    if (way.skipEvery == 0) {
      // Read again by the reference only to say where the two part.
      if (!sameTrace(trace, expected)) kelvoma::reference::requireSameAsReference(bytes, trace);
      check(sameTrace(trace, expected), "the same trace as the reference");
    } else
      check(sameLines(trace, expected), "skipLines takes plain lines only");
  }

  // Nothing at or after the first end mark is ever read.
  std::size_t mark = bytes.find('\x1a');
  if (mark != std::string::npos && !traces.empty() && way.skipEvery == 0) {
    std::string cut = bytes.substr(0, mark + 1) + "TAIL\r\n";
    check(sameTrace(readAll(cut, way.blockSize), traces.front()),
          "bytes after the end mark change nothing");
  }
  return 0;
}
