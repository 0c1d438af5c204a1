// A list channel on in-memory files: the byte rules of readLine, endOfFile
// and skipLines, the length limit, the failures of the file, and the same
// results whatever size the blocks come in and whichever instruction-set variant
// the processor has.
#include "picker/list_channel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "picker/chunk_scan.h"
#include "picker/count_field.h"
#include "runtime/errors.h"
#include "support/error_of.h"
#include "support/fake_platform.h"

namespace kelvoma {
namespace {

using testing::errorOf;
using testing::FakeFiles;

/// Block sizes that put the block boundary everywhere: one byte, small odd
/// sizes, around the 64-byte chunk, and larger than any file here.
const std::vector<std::size_t> kBlockSizes = {1, 2, 3, 7, 63, 64, 65, 512, 1 << 20};

/// How a reading takes the lines: readLine for each, or skipLines after
/// each readLine, taking at most one line, or a few, or as many as it can.
enum class Taking { eachLine, skipOne, skipSome, skipAll };
const std::vector<Taking> kTakings = {Taking::eachLine, Taking::skipOne, Taking::skipSome,
                                      Taking::skipAll};

std::string nameOf(Taking taking) {
  switch (taking) {
    case Taking::eachLine:
      return "readLine";
    case Taking::skipOne:
      return "skipLines(1)";
    case Taking::skipSome:
      return "skipLines(2 to 5)";
    case Taking::skipAll:
      return "skipLines(all)";
  }
  return "";
}

/// Stands for a line that skipLines went over without showing it: no line
/// is a CR alone.
const std::string kSkipped = "\r";

/// What the main sequence sees: the count, then endOfFile before each line
/// and the lines, until endOfFile is true or an error ends the reading.
struct Reading {
  float count = 0;
  std::vector<std::string> lines;
  int error = 0;
};

Reading readListOneWay(const std::string& bytes, std::size_t blockSize, Taking taking) {
  FakeFiles files;
  files.contents["kelvoma.cfg"] = bytes;
  files.blockSize = blockSize;
  Reading reading;
  ListChannelTable channels(files);
  reading.error = errorOf([&] {
    channels.openForInput("kelvoma.cfg", 1);
    reading.count = readCountField(channels.channel(1));
    while (!channels.channel(1).endOfFile()) {
      reading.lines.push_back(std::string(channels.channel(1).readLine()));
      if (taking == Taking::eachLine) continue;
      std::size_t most = taking == Taking::skipOne    ? 1
                         : taking == Taking::skipSome ? 2 + reading.lines.size() % 4
                                                      : SIZE_MAX;
      ListChannel& list = channels.channel(1);
      std::size_t taken = list.skipLines(most);
      ASSERT_LE(taken, most);
      if (taken == 0) continue;
      reading.lines.insert(reading.lines.end(), taken - 1, kSkipped);
      reading.lines.push_back(std::string(list.lastLine()));
      // A run of plain lines is never followed by the end.
      ASSERT_FALSE(channels.channel(1).endOfFile());
    }
  });
  return reading;
}

/// The reading, which every instruction-set variant the processor has gives alike.
Reading readList(const std::string& bytes, std::size_t blockSize,
                 Taking taking = Taking::eachLine) {
  const InstructionSetVariant best = scanVariant();
  Reading reading = readListOneWay(bytes, blockSize, taking);
  for (InstructionSetVariant variant : {InstructionSetVariant::portable,
                                        InstructionSetVariant::sse2, InstructionSetVariant::avx2}) {
    if (variant == best || !scanVariantAvailable(variant)) continue;
    chooseScanVariant(variant);
    Reading other = readListOneWay(bytes, blockSize, taking);
    chooseScanVariant(best);
    EXPECT_EQ(other.lines, reading.lines)
        << "instruction-set variant " << static_cast<int>(variant);
    EXPECT_EQ(other.error, reading.error)
        << "instruction-set variant " << static_cast<int>(variant);
    EXPECT_EQ(other.count, reading.count)
        << "instruction-set variant " << static_cast<int>(variant);
  }
  return reading;
}

/// The lines a reading gave are `expected`, where lines it skipped over
/// stand for plain ones (no LF in them).
void expectLines(const Reading& reading, const std::vector<std::string>& expected) {
  ASSERT_EQ(reading.lines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    if (reading.lines[i] == kSkipped)
      EXPECT_EQ(expected[i].find('\n'), std::string::npos);
    else
      EXPECT_EQ(reading.lines[i], expected[i]);
  }
}

struct LineCase {
  const char* name;
  std::string bytes;  ///< after a count line "1\r\n"
  std::vector<std::string> lines;
};

std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values) text.push_back(static_cast<char>(value));
  return text;
}

TEST(ListChannel, LinesFollowTheByteRulesAtEveryBlockSize) {
  const std::vector<LineCase> cases = {
      {"CR LF ends a line", "a\r\nb\r\n", {"a", "b"}},
      {"CR alone ends a line", "a\rb\r", {"a", "b"}},
      {"a lone LF is part of the value", "a\nb\r\n", {"a\nb"}},
      {"LFs and the CR right after them are kept", "a\n\n\rb\r\nc\r\n", {"a\n\n\rb", "c"}},
      {"after LF CR, the next CR ends the line", "a\n\r\rb\r\n", {"a\n\r", "b"}},
      {"LF CR LF: the LF after the kept CR is kept too", "a\n\r\nb\r\n", {"a\n\r\nb"}},
      {"a NUL is dropped", bytes({'a', 0, 'b', 13, 10}), {"ab"}},
      {"a NUL between LF and CR lets the CR end the line",
       bytes({'a', 10, 0, 13, 'b', 13}),
       {"a\n", "b"}},
      {"a line of NULs only is empty", bytes({0, 0, 13, 10, 'x'}), {"", "x"}},
      {"blanks and tabs at either end are kept", " \ta b\t \r\n", {" \ta b\t "}},
      {"an empty line", "\r\n\r\nx", {"", "", "x"}},
      {"the last line needs no line end", "a\r\nlast", {"a", "last"}},
      {"CR then the end of data", "a\r", {"a"}},
      {"byte 26 after the last line end", "a\r\n\x1arest\r\n", {"a"}},
      {"byte 26 inside a line ends it and the data",
       "ab\x1a"
       "cd\r\nef\r\n",
       {"ab"}},
      {"byte 26 right after a CR stays unread", "a\r\x1a\n", {"a"}},
      {"CR CR: an empty line between", "a\r\rb", {"a", "", "b"}},
      {"CR LF LF: the second LF starts the next line", "a\r\n\nb\r\n", {"a", "\nb"}},
      {"bytes 1 to 255 other than the stop bytes are data",
       "\x01\x09\x0b\x0c\x10\x1b\x2a\x7f\x80\x8a\x8d\x9a\xff\r\n",
       {"\x01\x09\x0b\x0c\x10\x1b\x2a\x7f\x80\x8a\x8d\x9a\xff"}},
  };
  for (const LineCase& c : cases) {
    for (std::size_t blockSize : kBlockSizes) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(blockSize));
      Reading reading = readList("1\r\n" + c.bytes, blockSize);
      EXPECT_EQ(reading.error, 0);
      EXPECT_EQ(reading.lines, c.lines);
      // skipLines takes the same lines, also when it meets the case after
      // plain lines.
      std::string twice = "1\r\n" + c.bytes + "\r\nplain\r\nplain\r" + c.bytes;
      Reading each = readList(twice, blockSize);
      for (Taking taking : kTakings) {
        SCOPED_TRACE(nameOf(taking));
        Reading skipping = readList(twice, blockSize, taking);
        EXPECT_EQ(skipping.error, each.error);
        expectLines(skipping, each.lines);
      }
    }
  }
}

TEST(ListChannel, LongLinesAndLineEndsOnEveryChunkBoundary) {
  // Lines of every length from 0 to 200, so that CR and LF fall on each
  // offset of the 64-byte chunks and of the small blocks.
  std::string list = "1\r\n";
  std::vector<std::string> expected;
  for (int length = 0; length <= 200; ++length) {
    std::string line(length, static_cast<char>('A' + length % 26));
    expected.push_back(line);
    list += line + (length % 3 == 0 ? "\r" : "\r\n");
  }
  list += "\x1a";
  for (std::size_t blockSize : kBlockSizes) {
    for (Taking taking : kTakings) {
      SCOPED_TRACE("blocks of " + std::to_string(blockSize) + ", " + nameOf(taking));
      Reading reading = readList(list, blockSize, taking);
      EXPECT_EQ(reading.error, 0);
      expectLines(reading, expected);
    }
  }
}

TEST(ListChannel, SkippingStopsWhereAPlainLineEnds) {
  // Plain lines, then a last line whose CR falls on each byte of two chunks,
  // then what ends the run: the end of the data, a 26, or a line that takes
  // the byte rules.
  const std::vector<std::string> endings = {
      "\r", "\r\n", "\r\x1a", "\r\n\x1a", "\r\x1a\r\n", "\r" + bytes({0}), "\r\n\nx\r", "\r\r\n"};
  for (const std::string& ending : endings) {
    for (std::size_t pad = 0; pad < 131; ++pad) {
      std::string list = "1\r\n";
      for (int i = 0; i < 20; ++i) list += "ab\r\n";
      list += std::string(pad, 'p') + ending;
      for (std::size_t blockSize : {std::size_t{65}, std::size_t{1} << 20}) {
        Reading each = readList(list, blockSize);
        for (Taking taking : kTakings) {
          SCOPED_TRACE("pad " + std::to_string(pad) + ", ending " + std::to_string(ending.size()) +
                       " bytes, blocks of " + std::to_string(blockSize) + ", " + nameOf(taking));
          Reading skipping = readList(list, blockSize, taking);
          EXPECT_EQ(skipping.error, each.error);
          expectLines(skipping, each.lines);
        }
      }
    }
  }
}

TEST(ListChannel, TheLengthLimitIs32766Bytes) {
  for (std::size_t blockSize : {std::size_t{7}, std::size_t{512}, std::size_t{1} << 20}) {
    SCOPED_TRACE("blocks of " + std::to_string(blockSize));
    std::string longest(32766, 'x');
    Reading reading = readList("1\r\n" + longest + "\r\n", blockSize);
    EXPECT_EQ(reading.error, 0);
    ASSERT_EQ(reading.lines.size(), 1u);
    EXPECT_EQ(reading.lines[0], longest);
    // Lines around the limit between plain ones, which skipLines goes over.
    // The long line starts at offset 9 of the block, or on a chunk boundary
    // (64), right where skipLines starts.
    for (std::size_t first : {4, 59}) {
      std::vector<std::size_t> lengths = {32700, 32765, 32766, 32767};
      // Every place of the CR in two 64-byte chunks, for a list in one block.
      if (blockSize > 65536 && first == 4)
        for (std::size_t length = 32768; length < 32768 + 128; ++length) lengths.push_back(length);
      for (std::size_t length : lengths) {
        for (Taking taking : kTakings) {
          SCOPED_TRACE(std::to_string(length) + " bytes after a line of " + std::to_string(first) +
                       ", " + nameOf(taking));
          std::string list =
              "1\r\n" + std::string(first, 'a') + "\r\n" + std::string(length, 'x') + "\r\n";
          for (int i = 0; i < 40; ++i) list += "c\r\n";
          Reading each = readList(list, blockSize);
          EXPECT_EQ(each.error, length > 32766 ? kIllegalFunctionCall : 0);
          Reading skipping = readList(list, blockSize, taking);
          EXPECT_EQ(skipping.error, each.error);
          expectLines(skipping, each.lines);
        }
      }
    }
    // NULs are not part of the value and do not count.
    reading = readList("1\r\n" + longest + std::string(10, '\0') + "\r\n", blockSize);
    EXPECT_EQ(reading.error, 0);
    // One byte more, with or without a line end after it, is error 5.
    EXPECT_EQ(readList("1\r\n" + longest + "y\r\n", blockSize).error, kIllegalFunctionCall);
    EXPECT_EQ(readList("1\r\n" + longest + "y", blockSize).error, kIllegalFunctionCall);
    EXPECT_EQ(readList("1\r\n" + longest + "\ny", blockSize).error, kIllegalFunctionCall);
  }
}

TEST(ListChannel, AFailedReadLeavesTheValueAsItWas) {
  FakeFiles files;
  files.contents["kelvoma.cfg"] = "1\r\nfirst\r\n" + std::string(40000, 'x') + "\r\n";
  ListChannelTable channels(files);
  channels.openForInput("kelvoma.cfg", 1);
  readCountField(channels.channel(1));
  Text value;
  storeText(value, channels.channel(1).readLine());
  EXPECT_EQ(value, "first");
  EXPECT_EQ(errorOf([&] { storeText(value, channels.channel(1).readLine()); }),
            kIllegalFunctionCall);
  EXPECT_EQ(value, "first");
}

TEST(ListChannel, TheLastLineOutlivesTheNextBlock) {
  // The line read last is still there after endOfFile has read the next
  // block over it, as the destination loop needs it to be.
  FakeFiles files;
  files.contents["kelvoma.cfg"] = "1\r\n" + std::string(100, 'a') + "\r\n" + "b";
  files.blockSize = 105;  // the first block ends right after the CR LF
  ListChannelTable channels(files);
  channels.openForInput("kelvoma.cfg", 1);
  readCountField(channels.channel(1));
  EXPECT_EQ(channels.channel(1).readLine(), std::string(100, 'a'));
  int readsBefore = files.readCount;
  EXPECT_FALSE(channels.channel(1).endOfFile());
  EXPECT_GT(files.readCount, readsBefore);
  EXPECT_EQ(channels.channel(1).lastLine(), std::string(100, 'a'));
  EXPECT_EQ(channels.channel(1).readLine(), "b");
  EXPECT_TRUE(channels.channel(1).endOfFile());
}

TEST(ListChannel, EndOfFileLooksAheadWithoutConsuming) {
  FakeFiles files;
  files.contents["kelvoma.cfg"] = "2\r\n\r\nlast";
  files.blockSize = 1;
  ListChannelTable channels(files);
  channels.openForInput("kelvoma.cfg", 1);
  EXPECT_FALSE(channels.channel(1).endOfFile());  // before the count
  EXPECT_EQ(readCountField(channels.channel(1)), 2.0f);
  EXPECT_FALSE(channels.channel(1).endOfFile());  // before an empty line
  EXPECT_FALSE(channels.channel(1).endOfFile());
  EXPECT_EQ(channels.channel(1).readLine(), "");
  EXPECT_EQ(channels.channel(1).readLine(), "last");
  int reads = files.readCount;
  EXPECT_TRUE(channels.channel(1).endOfFile());
  EXPECT_TRUE(channels.channel(1).endOfFile());
  EXPECT_EQ(errorOf([&] { channels.channel(1).readLine(); }), kInputPastEnd);
  // Once at the end, no further read goes to the file.
  EXPECT_LE(files.readCount, reads + 1);
  int atEnd = files.readCount;
  channels.channel(1).endOfFile();
  EXPECT_EQ(files.readCount, atEnd);
}

TEST(ListChannel, NothingAtOrAfterByte26IsEverRead) {
  FakeFiles files;
  files.contents["kelvoma.cfg"] = "1\r\nA\r\n\x1a" + std::string(5000, 'z');
  files.blockSize = 6;  // the 26 is the first byte of the second block
  ListChannelTable channels(files);
  channels.openForInput("kelvoma.cfg", 1);
  readCountField(channels.channel(1));
  EXPECT_EQ(channels.channel(1).readLine(), "A");
  EXPECT_TRUE(channels.channel(1).endOfFile());
  int reads = files.readCount;
  EXPECT_TRUE(channels.channel(1).endOfFile());
  EXPECT_EQ(errorOf([&] { channels.channel(1).readLine(); }), kInputPastEnd);
  EXPECT_EQ(files.readCount, reads);
}

TEST(ListChannel, BadInputGivesTheReadersErrorAndNothingElse) {
  std::string garbage;
  for (int i = 0; i < 70000; ++i) garbage.push_back(static_cast<char>((i * 7919 + i / 3) % 256));
  struct Case {
    const char* name;
    std::string bytes;
    int error;
  };
  const std::vector<Case> cases = {
      {"a huge entry line", "1\r\n" + std::string(100000, 'x') + "\r\n", kIllegalFunctionCall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readList(c.bytes, 512).error, c.error);
  }
  // Binary garbage: whatever it reads, it ends without an error or with one
  // of the reader's own.
  for (std::size_t blockSize : {std::size_t{1}, std::size_t{512}, std::size_t{1} << 20}) {
    int error = readList(garbage, blockSize).error;
    EXPECT_TRUE(error == 0 || error == kInputPastEnd || error == kIllegalFunctionCall ||
                error == kOverflow || error == kTypeMismatch)
        << error;
    EXPECT_EQ(error, readList(garbage, 512).error);
  }
}

TEST(ListChannel, ReadFailuresBecomeTheirErrors) {
  // Read failures, in each of the three reading operations, also at a later
  // block.
  struct ReadCase {
    const char* name;
    int goodReads;
    std::function<void(ListChannelTable&)> call;
  };
  const std::vector<ReadCase> reads = {
      {"readCountField", 0, [](ListChannelTable& c) { readCountField(c.channel(1)); }},
      {"endOfFile", 0, [](ListChannelTable& c) { c.channel(1).endOfFile(); }},
      {"readLine at a later block", 1,
       [](ListChannelTable& c) {
         readCountField(c.channel(1));
         c.channel(1).readLine();
       }},
  };
  for (int refusal : {70, 75, 57}) {
    for (const ReadCase& r : reads) {
      SCOPED_TRACE(std::string(r.name) + " " + std::to_string(refusal));
      FakeFiles files;
      files.contents["kelvoma.cfg"] = "1\r\nabcdefgh\r\n";
      files.blockSize = 4;
      files.readError = static_cast<platform::ErrorNumber>(refusal);
      files.readsBeforeFailure = r.goodReads;
      ListChannelTable channels(files);
      channels.openForInput("kelvoma.cfg", 1);
      EXPECT_EQ(errorOf([&] { r.call(channels); }), refusal);
    }
  }
}

}  // namespace
}  // namespace kelvoma
