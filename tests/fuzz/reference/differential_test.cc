// The program's list reader against the reference reader: on every fuzz seed,
// on large inputs built here (lines near the length limit, files over one
// block, line ends across block boundaries, counts near 2^24) and on many
// short random files of the bytes that mean something to the reader, each
// fed in blocks of several sizes; and the program's number rules against the
// reference ones at the edges of the ranges and on short random fields.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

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
    float count = readCountField(channels.channel(1));
    trace.countBits = static_cast<std::uint32_t>(outcomeOfValue(count));
    trace.countRead = true;
    for (;;) {
      trace.endBefore.push_back(channels.channel(1).endOfFile());
      trace.lines.push_back(std::string(channels.channel(1).readLine()));
    }
  } catch (const EndOfRun& end) {
    trace.error = end.error;
  }
  return trace;
}

std::uint64_t programNumber(const std::string& field) {
  try {
    return outcomeOfValue(numberFromField(field));
  } catch (const EndOfRun& end) {
    return outcomeOfError(end.error);
  }
}

void expectSameReading(const std::string& bytes, const std::string& name) {
  ListTrace reference = referenceTrace(bytes);
  for (std::size_t blockSize : {std::size_t{1}, std::size_t{3}, std::size_t{512},
                                std::size_t{64 * 1024}, std::size_t{1} << 20}) {
    EXPECT_EQ(describeDifference(programTrace(bytes, blockSize), reference), "")
        << name << ", blocks of " << blockSize << ": " << shown(bytes);
  }
}

std::vector<std::filesystem::path> seedsOf(const std::string& target) {
  std::vector<std::filesystem::path> seeds;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(KELVOMA_FUZZ_CORPUS) + "/" + target))
    seeds.push_back(entry.path());
  return seeds;
}

std::string contentsOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ReaderAgainstReference, FuzzSeeds) {
  for (const auto& path : seedsOf("list_reader")) expectSameReading(contentsOf(path), path);
  for (const auto& path : seedsOf("count_field")) {
    std::string field = contentsOf(path);
    EXPECT_EQ(describeOutcome(programNumber(field)),
              describeOutcome(outcomeCode(parseNumber(field))))
        << path;
    expectSameReading(field, path);
  }
}

TEST(ReaderAgainstReference, LargeInputs) {
  const std::string head = "2\r\n";
  auto line = [](std::size_t length, char fill = 'a') { return std::string(length, fill); };
  struct Large {
    std::string name;
    std::string bytes;
  };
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
    ASSERT_EQ(describeOutcome(programNumber(bytes)),
              describeOutcome(outcomeCode(parseNumber(bytes))))
        << shown(bytes);
  }
}

TEST(NumberRulesAgainstReference, EdgesOfTheRangesAndMarks) {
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
    std::string field(random() % 14, ' ');
    for (char& c : field) c = alphabet[random() % alphabet.size()];
    ASSERT_EQ(describeOutcome(programNumber(field)),
              describeOutcome(outcomeCode(parseNumber(field))))
        << shown(field);
  }
}

}  // namespace
}  // namespace kelvoma::reference
