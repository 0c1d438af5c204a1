// The list file reader on in-memory files: the byte rules of readLine,
// readNumber and endOfFile, the channel table's errors, and the same results
// whatever size the blocks come in.
#include "picker/list_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picker/main_sequence.h"
#include "runtime/errors.h"
#include "support/fake_platform.h"

namespace kelvoma {
namespace {

using testing::FakeFiles;

/// The error number a call raised, 0 when it raised none.
template <typename Call>
int errorOf(Call&& call) {
  try {
    call();
  } catch (const EndOfRun& end) {
    EXPECT_EQ(end.kind, EndOfRun::Kind::error);
    return end.error;
  }
  return 0;
}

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
  ChannelTable channels(files);
  reading.error = errorOf([&] {
    channels.openForInput("kelvoma.cfg", 1);
    reading.count = channels.readNumber(1);
    while (!channels.endOfFile(1)) {
      reading.lines.push_back(channels.readLine(1));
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
      ASSERT_FALSE(channels.endOfFile(1));
    }
  });
  return reading;
}

/// The reading, which every way of scanning the processor has gives alike.
Reading readList(const std::string& bytes, std::size_t blockSize,
                 Taking taking = Taking::eachLine) {
  const ScanWay best = scanWay();
  Reading reading = readListOneWay(bytes, blockSize, taking);
  for (ScanWay way : {ScanWay::portable, ScanWay::sse2, ScanWay::avx2}) {
    if (way == best || !scanWayAvailable(way)) continue;
    chooseScanWay(way);
    Reading other = readListOneWay(bytes, blockSize, taking);
    chooseScanWay(best);
    EXPECT_EQ(other.lines, reading.lines) << "scan way " << static_cast<int>(way);
    EXPECT_EQ(other.error, reading.error) << "scan way " << static_cast<int>(way);
    EXPECT_EQ(other.count, reading.count) << "scan way " << static_cast<int>(way);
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

TEST(ListReader, LinesFollowTheByteRulesAtEveryBlockSize) {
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

TEST(ListReader, LongLinesAndLineEndsOnEveryChunkBoundary) {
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

TEST(ListReader, SkippingStopsWhereAPlainLineEnds) {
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

TEST(ListReader, TheLengthLimitIs32766Bytes) {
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

TEST(ListReader, AFailedReadLeavesTheValueAsItWas) {
  FakeFiles files;
  files.contents["kelvoma.cfg"] = "1\r\nfirst\r\n" + std::string(40000, 'x') + "\r\n";
  ChannelTable channels(files);
  channels.openForInput("kelvoma.cfg", 1);
  channels.readNumber(1);
  Text value;
  channels.readLineInto(1, value);
  EXPECT_EQ(value, "first");
  EXPECT_EQ(errorOf([&] { channels.readLineInto(1, value); }), kIllegalFunctionCall);
  EXPECT_EQ(value, "first");
}

TEST(ListReader, TheLastLineOutlivesTheNextBlock) {
  // The line read last is still there after endOfFile has read the next
  // block over it, as the destination loop needs it to be.
  FakeFiles files;
  files.contents["kelvoma.cfg"] = "1\r\n" + std::string(100, 'a') + "\r\n" + "b";
  files.blockSize = 105;  // the first block ends right after the CR LF
  ChannelTable channels(files);
  channels.openForInput("kelvoma.cfg", 1);
  channels.readNumber(1);
  EXPECT_EQ(channels.readLineView(1), std::string(100, 'a'));
  int readsBefore = files.readCount;
  EXPECT_FALSE(channels.endOfFile(1));
  EXPECT_GT(files.readCount, readsBefore);
  EXPECT_EQ(channels.lastLine(1), std::string(100, 'a'));
  EXPECT_EQ(channels.readLine(1), "b");
  EXPECT_TRUE(channels.endOfFile(1));
}

struct CountCase {
  const char* name;
  std::string bytes;
  float count;
  std::vector<std::string> lines;  ///< what readLine returns afterwards
};

TEST(ListReader, TheCountFieldAndWhatItLeavesUnread) {
  const std::vector<CountCase> cases = {
      {"CR LF after the count", "3\r\nA\r\n", 3, {"A"}},
      {"CR alone after the count", "3\rA\r", 3, {"A"}},
      {"a blank and a word", "3 word\r\nA\r\n", 3, {"word", "A"}},
      {"blanks, then CR LF", "3   \r\nA\r\n", 3, {"A"}},
      {"blanks, then a comma", "3  ,rest\r\n", 3, {"rest"}},
      {"blanks and the end of data", "3  ", 3, {}},
      {"a tab does not end the field", "3\tword\r\nA\r\n", 3, {"A"}},
      {"a tab between digits joins them", "1\t2\r\n", 12, {}},
      {"a comma", "3,\r\nA\r\n", 3, {"", "A"}},
      {"a comma and more", "3,x\r\n", 3, {"x"}},
      {"blanks before the count", "   7\r\n", 7, {}},
      {"an empty first line", "\r\nA\r\n", 0, {"A"}},
      {"a first line that starts with a comma", ",A\r\n", 0, {"A"}},
      {"a first line that begins with a letter", "X3\r\nA\r\n", 0, {"A"}},
      {"LF-ended lines join the count", "3\n12.SCR\nx y\r\n", 312, {"y"}},
      {"a CR right after an LF is dropped", "3\n\r4\r\nA\r\n", 34, {"A"}},
      {"a NUL between LF and CR lets the CR end the field", bytes({'3', 10, 0, 13, 'A'}), 3, {"A"}},
      {"NUL in the count is dropped", bytes({'1', 0, '2', 13, 10}), 12, {}},
      {"a file of one count field only", "3\n4\n5", 345, {}},
      {"byte 26 ends the field",
       "42\x1a"
       "9\r\n",
       42,
       {}},
      {"a lone NUL gives 0", bytes({0}), 0, {}},
  };
  for (const CountCase& c : cases) {
    for (std::size_t blockSize : kBlockSizes) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(blockSize));
      Reading reading = readList(c.bytes, blockSize);
      EXPECT_EQ(reading.error, 0);
      EXPECT_EQ(reading.count, c.count);
      EXPECT_EQ(reading.lines, c.lines);
    }
  }
}

TEST(ListReader, EndOfFileLooksAheadWithoutConsuming) {
  FakeFiles files;
  files.contents["kelvoma.cfg"] = "2\r\n\r\nlast";
  files.blockSize = 1;
  ChannelTable channels(files);
  channels.openForInput("kelvoma.cfg", 1);
  EXPECT_FALSE(channels.endOfFile(1));  // before the count
  EXPECT_EQ(channels.readNumber(1), 2.0f);
  EXPECT_FALSE(channels.endOfFile(1));  // before an empty line
  EXPECT_FALSE(channels.endOfFile(1));
  EXPECT_EQ(channels.readLine(1), "");
  EXPECT_EQ(channels.readLine(1), "last");
  int reads = files.readCount;
  EXPECT_TRUE(channels.endOfFile(1));
  EXPECT_TRUE(channels.endOfFile(1));
  EXPECT_EQ(errorOf([&] { channels.readLine(1); }), kInputPastEnd);
  EXPECT_EQ(errorOf([&] { channels.readLineView(1); }), kInputPastEnd);
  // Once at the end, no further read goes to the file.
  EXPECT_LE(files.readCount, reads + 1);
  int atEnd = files.readCount;
  channels.endOfFile(1);
  EXPECT_EQ(files.readCount, atEnd);
}

TEST(ListReader, NothingAtOrAfterByte26IsEverRead) {
  FakeFiles files;
  files.contents["kelvoma.cfg"] = "1\r\nA\r\n\x1a" + std::string(5000, 'z');
  files.blockSize = 6;  // the 26 is the first byte of the second block
  ChannelTable channels(files);
  channels.openForInput("kelvoma.cfg", 1);
  channels.readNumber(1);
  EXPECT_EQ(channels.readLine(1), "A");
  EXPECT_TRUE(channels.endOfFile(1));
  int reads = files.readCount;
  EXPECT_TRUE(channels.endOfFile(1));
  EXPECT_EQ(errorOf([&] { channels.readLine(1); }), kInputPastEnd);
  EXPECT_EQ(files.readCount, reads);
}

TEST(ListReader, BadInputGivesTheReadersErrorAndNothingElse) {
  std::string garbage;
  for (int i = 0; i < 70000; ++i) garbage.push_back(static_cast<char>((i * 7919 + i / 3) % 256));
  struct Case {
    const char* name;
    std::string bytes;
    int error;
  };
  const std::vector<Case> cases = {
      {"an empty file", "", kInputPastEnd},
      {"blanks only", "     ", kInputPastEnd},
      {"byte 26 first",
       "\x1a"
       "3\r\n",
       kInputPastEnd},
      {"a count field of 32,767 bytes", std::string(32767, '1') + "\r\n", kIllegalFunctionCall},
      {"a huge first line of digits", std::string(200000, '9'), kIllegalFunctionCall},
      {"a huge entry line", "1\r\n" + std::string(100000, 'x') + "\r\n", kIllegalFunctionCall},
      {"a count too large for a Single", "1E39\r\n", kOverflow},
      {"a count mark that does not fit", "40000%\r\n", kTypeMismatch},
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

TEST(ListReader, FailuresOfTheFileBecomeTheirErrors) {
  // Open refusals: the platform's number is raised and no channel opens.
  for (int refusal : {53, 76, 70, 75, 7}) {
    FakeFiles files;
    files.contents["kelvoma.cfg"] = "1\r\n";
    files.openError = static_cast<platform::ErrorNumber>(refusal);
    ChannelTable channels(files);
    EXPECT_EQ(errorOf([&] { channels.openForInput("kelvoma.cfg", 1); }), refusal);
    EXPECT_EQ(errorOf([&] { channels.endOfFile(1); }), kBadFileNumber);
  }
  // A missing file.
  {
    FakeFiles files;
    ChannelTable channels(files);
    EXPECT_EQ(errorOf([&] { channels.openForInput("kelvoma.cfg", 1); }), kFileNotFound);
  }
  // Read failures, in each of the three reading operations, also at a later
  // block.
  struct ReadCase {
    const char* name;
    int goodReads;
    std::function<void(ChannelTable&)> call;
  };
  const std::vector<ReadCase> reads = {
      {"readNumber", 0, [](ChannelTable& c) { c.readNumber(1); }},
      {"endOfFile", 0, [](ChannelTable& c) { c.endOfFile(1); }},
      {"readLine at a later block", 1,
       [](ChannelTable& c) {
         c.readNumber(1);
         c.readLine(1);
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
      ChannelTable channels(files);
      channels.openForInput("kelvoma.cfg", 1);
      EXPECT_EQ(errorOf([&] { r.call(channels); }), refusal);
    }
  }
}

TEST(ListReader, ChannelNumbersAndClosing) {
  FakeFiles files;
  files.contents["kelvoma.cfg"] = "1\r\nA\r\n";
  ChannelTable channels(files);
  for (int channel : {0, -1, 256}) {
    EXPECT_EQ(errorOf([&] { channels.openForInput("kelvoma.cfg", channel); }), kBadFileNumber);
    EXPECT_EQ(errorOf([&] { channels.closeChannel(channel); }), 0);
  }
  EXPECT_EQ(files.openCount, 0);
  for (int channel : {1, 2, 255}) {
    EXPECT_EQ(errorOf([&] { channels.readNumber(channel); }), kBadFileNumber);
    EXPECT_EQ(errorOf([&] { channels.readLine(channel); }), kBadFileNumber);
    EXPECT_EQ(errorOf([&] { channels.endOfFile(channel); }), kBadFileNumber);
  }
  channels.openForInput("kelvoma.cfg", 255);
  EXPECT_EQ(errorOf([&] { channels.openForInput("kelvoma.cfg", 255); }), kFileAlreadyOpen);
  EXPECT_EQ(files.openCount, 1);
  EXPECT_EQ(channels.readNumber(255), 1.0f);
  channels.closeChannel(255);
  EXPECT_FALSE(files.anyOpen());
  EXPECT_EQ(errorOf([&] { channels.closeChannel(255); }), 0);  // not open: ignored
  EXPECT_EQ(files.closeCount, 1);
  EXPECT_EQ(errorOf([&] { channels.readLine(255); }), kBadFileNumber);

  // A failing close releases the channel and raises the error.
  channels.openForInput("kelvoma.cfg", 1);
  files.closeError = 75;
  EXPECT_EQ(errorOf([&] { channels.closeChannel(1); }), 75);
  EXPECT_EQ(errorOf([&] { channels.endOfFile(1); }), kBadFileNumber);

  // closeAll ignores failures and closes everything still open.
  channels.openForInput("kelvoma.cfg", 3);
  channels.openForInput("kelvoma.cfg", 4);
  channels.closeAll();
  EXPECT_FALSE(files.anyOpen());
}

TEST(ListReaderInTheRun, TheEntryAndTheDestinationSurviveEveryBlockBoundary) {
  // At 12:00:00 a count of 3 picks entry 2. The chosen entry and the last
  // line are kept while later reads fill the buffer anew.
  const std::string list =
      "3\r\nA.SCR \r\nBB.SCR \r\nCCC.SCR \r\n" + std::string(30, 'x') + "\r\n\r\nD:\\DEST.DAT\r\n";
  for (std::size_t blockSize = 1; blockSize <= list.size() + 1; ++blockSize) {
    SCOPED_TRACE("blocks of " + std::to_string(blockSize));
    testing::FakePlatform system;
    system.files.contents["kelvoma.cfg"] = list;
    system.files.blockSize = blockSize;
    platform::Platform platform = system.platform();
    EXPECT_EQ(runKelvoma(platform), 0);
    ASSERT_EQ(system.processes.runs.size(), 1u);
    ASSERT_EQ(system.processes.runs[0].arguments.size(), 2u);
    EXPECT_EQ(system.processes.runs[0].arguments[1], "copy BB.SCR D:\\DEST.DAT");
  }
}

}  // namespace
}  // namespace kelvoma
