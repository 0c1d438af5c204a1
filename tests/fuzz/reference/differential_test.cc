// The program's list reader against the reference reader: on every fuzz seed,
// on large inputs built here (lines near the length limit, files over one
// block, line ends across block boundaries, counts near 2^24, bytes of the
// byte rules at every offset of a chunk and of a pair of chunks inside a long
// line) and on many short random files of the bytes that mean something to
// the reader, each fed in blocks of several sizes, read line by line and, as
// a run reads past the lines nobody looks at, with skipLines between the
// reads in every way of scanning the processor has; and the program's number
// rules against the reference ones at the edges of the ranges and on short
// random fields.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "picker/chunk_scan.h"
#include "picker/count_field.h"
#include "picker/list_channel.h"
#include "reference/reference_number.h"
#include "reference/reference_reader.h"
#include "runtime/errors.h"
#include "support/fake_platform.h"

namespace kelvoma::reference {
namespace {

/// The program's reader, the way referenceTrace() reads.
ListTrace programTrace(const std::string& bytes, std::size_t blockSize) {
  testing::FakeFiles files;
  files.contents["kelvoma.cfg"] = bytes;
  files.blockSize = blockSize;
  ListChannelTable channels(files);
  channels.openForInput("kelvoma.cfg", 1);
  ListTrace trace;
  try {
    // outcomeOfValue() gives a value code below 2^32, so the cast loses nothing, and a zero of
    // either sign becomes 0 just as in referenceTrace().
    float count = readCountField(channels.channel(1));
    trace.countBits = static_cast<std::uint32_t>(outcomeOfValue(count));
    trace.countRead = true;
    // The loop has no exit of its own: it runs until a read throws EndOfRun. The end flag is
    // pushed before the read that may throw, so a trace that got past the count holds one more
    // entry in endBefore than in lines.
    for (;;) {
      trace.endBefore.push_back(channels.channel(1).endOfFile());
      trace.lines.push_back(std::string(channels.channel(1).readLine()));
    }
  } catch (const EndOfRun& end) {
    // Lands here for a failed count as well as for a failed line; countRead tells the two apart.
    trace.error = end.error;
  }
  return trace;
}

// Turns the thrown error into the same code space as outcomeCode(), so that a value and an error
// can be compared as plain integers: error 6 becomes 0x100000006, which no value's 32 bits can
// equal.
std::uint64_t programNumber(const std::string& field) {
  try {
    return outcomeOfValue(numberFromField(field));
  } catch (const EndOfRun& end) {
    return outcomeOfError(end.error);
  }
}

/// The program's reader with skipLines(1 + i % skipEvery) after the i-th
/// readLine: a line it goes over is in the trace as the reference gives it
/// when that one is a plain line (no LF in it; the reference knows no other
/// kind of line skipLines may take), else as a CR alone, which is no line.
/// The last line of each run is lastLine().
ListTrace skippingTrace(const std::string& bytes, std::size_t blockSize, std::size_t skipEvery,
                        const ListTrace& reference) {
  testing::FakeFiles files;
  files.contents["kelvoma.cfg"] = bytes;
  files.blockSize = blockSize;
  ListChannelTable channels(files);
  channels.openForInput("kelvoma.cfg", 1);
  ListChannel& list = channels.channel(1);
  ListTrace trace;
  try {
    float count = readCountField(list);
    trace.countBits = static_cast<std::uint32_t>(outcomeOfValue(count));
    trace.countRead = true;
    for (std::size_t i = 0; i <= bytes.size() + 1; ++i) {
      trace.endBefore.push_back(list.endOfFile());
      trace.lines.push_back(std::string(list.readLine()));
      std::size_t taken = list.skipLines(1 + i % skipEvery);
      for (std::size_t k = 0; k < taken; ++k) {
        std::size_t at = trace.lines.size();
        bool plain =
            at < reference.lines.size() && reference.lines[at].find('\n') == std::string::npos;
        trace.endBefore.push_back(false);
        trace.lines.push_back(k + 1 == taken ? std::string(list.lastLine())
                              : plain        ? reference.lines[at]
                                             : std::string("\r"));
      }
      if (taken > 0 && list.endOfFile()) return trace;  // no run of plain lines ends at the end
    }
  } catch (const EndOfRun& end) {
    trace.error = end.error;
  }
  return trace;
}

/// The ways of scanning the processor has; the best one is left chosen.
std::vector<InstructionSetVariant> availableWays() {
  std::vector<InstructionSetVariant> ways;
  for (InstructionSetVariant way :
       {InstructionSetVariant::portable, InstructionSetVariant::sse2, InstructionSetVariant::avx2})
    if (scanVariantAvailable(way)) ways.push_back(way);
  return ways;
}

/// Reads with each way of scanning in turn, the best one last, so that it
/// stays chosen.
class EachWay {
 public:
  EachWay() : best_(scanVariant()) {
    for (InstructionSetVariant way : availableWays())
      if (way != best_) ways_.push_back(way);
    ways_.push_back(best_);
  }
  ~EachWay() { chooseScanVariant(best_); }
  const std::vector<InstructionSetVariant>& ways() const { return ways_; }

 private:
  InstructionSetVariant best_;
  std::vector<InstructionSetVariant> ways_;
};

std::string wayName(InstructionSetVariant way) {
  return way == InstructionSetVariant::portable ? "portable"
         : way == InstructionSetVariant::sse2   ? "sse2"
                                                : "avx2";
}

/// The reading of `bytes` with skipLines, in blocks of `blockSizes`, runs of
/// at most 1, 3 and a million lines, every way; "" or the first difference.
std::string skippingDifference(const std::string& bytes, const ListTrace& reference,
                               std::initializer_list<std::size_t> blockSizes) {
  EachWay each;
  for (InstructionSetVariant way : each.ways()) {
    chooseScanVariant(way);
    for (std::size_t blockSize : blockSizes) {
      for (std::size_t skipEvery : {std::size_t{1}, std::size_t{3}, std::size_t{1000000}}) {
        std::string difference =
            describeDifference(skippingTrace(bytes, blockSize, skipEvery, reference), reference);
        if (!difference.empty())
          return "skipping runs of up to " + std::to_string(skipEvery) + " lines, " + wayName(way) +
                 " scan, blocks of " + std::to_string(blockSize) + ": " + difference;
      }
    }
  }
  return "";
}

void expectSameReading(const std::string& bytes, const std::string& name) {
  ListTrace reference = referenceTrace(bytes);
  for (std::size_t blockSize : {std::size_t{1}, std::size_t{3}, std::size_t{512},
                                std::size_t{64 * 1024}, std::size_t{1} << 20}) {
    EXPECT_EQ(describeDifference(programTrace(bytes, blockSize), reference), "")
        << name << ", blocks of " << blockSize << ": " << shown(bytes);
  }
  EXPECT_EQ(skippingDifference(bytes, reference, {67, 64 * 1024, 1 << 20}), "")
      << name << ": " << shown(bytes);
}

std::vector<std::filesystem::path> seedsOf(const std::string& target) {
  std::vector<std::filesystem::path> seeds;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(KELVOMA_FUZZ_CORPUS) + "/" + target))
    seeds.push_back(entry.path());
  return seeds;
}

// Binary mode matters: a text mode that translates line ends would change the CR LF pairs under
// test.
std::string contentsOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ReaderAgainstReference, FuzzSeeds) {
  for (const auto& path : seedsOf("list_reader")) expectSameReading(contentsOf(path), path);
  // These seeds are used twice: as bare field text for the number rules, then as a whole file,
  // where a comma, blank or CR ends the count and the rest is read as lines.
  for (const auto& path : seedsOf("count_field")) {
    std::string field = contentsOf(path);
    EXPECT_EQ(describeOutcome(programNumber(field)),
              describeOutcome(outcomeCode(parseNumber(field))))
        << path;
    expectSameReading(field, path);
  }
}

TEST(ReaderAgainstReference, LargeInputs) {
  // Three bytes long, which the lengths below count on when they place a byte at a block boundary.
  const std::string head = "2\r\n";
  auto line = [](std::size_t length, char fill = 'a') { return std::string(length, fill); };
  struct Large {
    std::string name;
    std::string bytes;
  };
  // With 3 bytes of head, 65532 fill bytes put the CR at offset 65535, the last of a 64 KiB block,
  // and its LF at 65536, the first of the next. The field at the limit is 32765 digits and an LF,
  // 32766 in all; the first CR is dropped, the second ends the field, and the number then gives
  // error 6, not 5.
  std::vector<Large> cases = {
      {"lines at the limit", head + line(32765) + "\r\n" + line(32766) + "\r\n" + line(32767)},
      {"line past the limit at the end", head + line(32768)},
      {"limit reached with NULs and LFs",
       head + line(32000) + std::string(2000, '\0') + line(766, '\n') + "\r\nD"},
      {"over one block, CR LF across", head + line(65536 - 4) + "\r\n" + line(100) + "\r\nD"},
      {"LF CR across the block", head + line(65536 - 3, '\n') + "\r" + line(70000, 'b')},
      {"end mark at the block's start", head + line(65536 - 5) +
                                            "\x1a"
                                            "A\r\n"},
      {"many short lines over blocks",
       [] {
         // Grows to at least 200000 bytes, more than three blocks of 64 KiB. Every seventh line
         // holds an LF CR pair, which stays inside the line, so lines and pairs fall at shifting
         // offsets.
         std::string bytes = "16777216\r\n";
         for (int i = 0; bytes.size() < 200000; ++i)
           bytes += (i % 7 == 0 ? std::string("x\n\ry") : std::to_string(i)) + "\r\n";
         return bytes;
       }()},
      {"count field over a block", line(70000, '\n') + "5 \r\nA"},
      {"count field at the limit", line(32765, '1') + "\n\r\rA"},
      {"counts near 2^24", "16777217 16777215,.5\r\n-2.5\r\n"},
      {"fractional and negative counts", "-0.25\tx\r\n&HFFFF\r\n"},
  };
  for (const Large& c : cases) expectSameReading(c.bytes, c.name);
}

// Plain lines, then a long line that holds one of the bytes of the byte
// rules, then more lines: the run of plain lines must stop before the long
// line wherever the byte lies in its chunk, or in the first or second chunk
// of a pair, however the run's chunks pair up.
TEST(ReaderAgainstReference, AByteOfTheRulesInALongLineEndsTheRunAtEveryOffset) {
  for (char odd : {'\x1a', '\0', '\n', '\r'}) {
    for (std::size_t before : {std::size_t{1}, std::size_t{12}, std::size_t{13}}) {
      std::string head = "9999\r\n";
      for (std::size_t i = 0; i < before; ++i) head += "E" + std::to_string(i % 10) + " \r\n";
      // The long line starts a little into its chunk and runs over four
      // more; the byte goes at every offset of the second and third.
      const std::size_t start = head.size();
      const std::size_t firstChunk = (start / 64 + 1) * 64;
      std::string line(firstChunk + 4 * 64 - start, 'A');
      for (std::size_t offset = 0; offset < 128; ++offset) {
        std::string bytes = head + line + "\r\nE3 \r\nE4 \r\nDEST\r\n";
        bytes[firstChunk + 64 + offset] = odd;
        ListTrace reference = referenceTrace(bytes);
        ASSERT_EQ(skippingDifference(bytes, reference, {1 << 16, 1 << 20}), "")
            << "byte " << static_cast<int>(odd) << " at " << offset << " of the pair, after "
            << before << " lines: " << shown(bytes);
      }
    }
  }
}

TEST(ReaderAgainstReference, ShortRandomFiles) {
  const std::string alphabet = std::string("\r\r\n\n\0\x1a  ,\t1.E&H%!-a", 19);
  std::mt19937 random(19);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes(random() % 24, ' ');
    for (char& byte : bytes) byte = alphabet[random() % alphabet.size()];
    ListTrace reference = referenceTrace(bytes);
    for (std::size_t blockSize : {std::size_t{1}, std::size_t{1} << 16}) {
      std::string difference = describeDifference(programTrace(bytes, blockSize), reference);
      ASSERT_EQ(difference, "") << "blocks of " << blockSize << ": " << shown(bytes);
    }
    ASSERT_EQ(skippingDifference(bytes, reference, {1 << 16}), "") << shown(bytes);
    ASSERT_EQ(describeOutcome(programNumber(bytes)),
              describeOutcome(outcomeCode(parseNumber(bytes))))
        << shown(bytes);
  }
}

TEST(NumberRulesAgainstReference, EdgesOfTheRangesAndMarks) {
  // The fields stand in pairs around a limit. &H8000% is -32768 and passes, while &H10000% is
  // 65536 and gives 13; &O37777777777 fills 32 bits and is -1, while &O40000000000 is 2^32 and
  // gives 6.
  for (std::string field : {"32767%",        "-32768%",       "32768%",
                            "-32769%",       "2147483647&",   "-2147483648&",
                            "2147483648&",   "&H7FFF%",       "&H8000%",
                            "&HFFFF%",       "&H10000%",      "&H10000&",
                            "&HFFFFFFFF",    "&H100000000",   "&177777",
                            "&O37777777777", "&O40000000000", "&8",
                            "&O9",           "&HG",           "16777217",
                            "1E38",          "3.4028235E38",  "3.4028236E38",
                            "1E-45",         "1E-46",         "123456789012345678901234567890"})
    EXPECT_EQ(describeOutcome(programNumber(field)),
              describeOutcome(outcomeCode(parseNumber(field))))
        << shown(field);
}

TEST(NumberRulesAgainstReference, ShortRandomFields) {
  const std::string alphabet = "0123456789.+-EeDd&HhOo%!#\t\nAFz";
  std::mt19937 random(6);
  for (int round = 0; round < 100000; ++round) {
    // At most 13 characters, short enough for signs, exponents and marks to meet often.
    std::string field(random() % 14, ' ');
    for (char& c : field) c = alphabet[random() % alphabet.size()];
    ASSERT_EQ(describeOutcome(programNumber(field)),
              describeOutcome(outcomeCode(parseNumber(field))))
        << shown(field);
  }
}

}  // namespace
}  // namespace kelvoma::reference
