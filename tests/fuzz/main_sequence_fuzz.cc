// A whole run of kelvoma on the fakes: a list file, a clock, terminal sizes,
// a redirected standard output, an interpreter that starts or not and a
// Ctrl+C during a read come in; the screen, the output, the interpreter call
// and the exit status come out. Checked:
//   - the outcome is what the reference reader (reference/) and the pick,
//     worked out here from the clock on their own, give: the error, the quiet
//     end, or the run of "copy " + entry + destination, at most 124 bytes,
//     through COMSPEC or the bundled interpreter; a Ctrl+C may end it with
//     130 instead, and then nothing runs;
//   - the exit status is 0, 3, 130 or an error number of the message table,
//     and an error's message is written;
//   - a quiet end runs nothing and shows nothing: the screen blank, the
//     output empty;
//   - every cell drawn lies in the grid, every cursor placed in it, and the
//     terminal, the keyboard watch and the list file are given back.
//
// Input: flags, terminal size, clock, where the interpreter leaves the
// cursor, the read that Ctrl+C comes at, the block size, then the list: the
// bytes as they are, or (flag) made from a count out of a table and lines
// of chosen kinds and lengths (near the 124- and 32,767-byte limits), or 50
// to 5,000 distinct entries, or a list of over 2^24 lines.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "picker/main_sequence.h"
#include "reference/reference_reader.h"
#include "runtime/errors.h"
#include "support/fake_platform.h"

namespace {

using kelvoma::testing::FakeDisplay;
using kelvoma::testing::FakePlatform;

using kelvoma::fuzz::check;
using kelvoma::fuzz::Input;

/// A display that checks every cell and cursor it is given against the grid.
class CheckedDisplay : public FakeDisplay {
 public:
  using FakeDisplay::FakeDisplay;
  void begin(int gridWidth, int gridHeight) override {
    check(gridWidth >= 1 && gridHeight >= 2, "a grid of one column and two rows at least");
    FakeDisplay::begin(gridWidth, gridHeight);
  }
  void putText(int row, int column, std::span<const std::uint8_t> bytes,
               std::uint8_t attribute) override {
    check(begun, "nothing drawn before the display is begun");
    check(row >= 1 && row < height, "text is drawn in the text viewport");
    check(column >= 1 && column - 1 + static_cast<long long>(bytes.size()) <= width,
          "text is drawn inside the grid's columns");
    FakeDisplay::putText(row, column, bytes, attribute);
  }
  void blankRows(int first, int last, std::uint8_t attribute) override {
    check(first >= 1 && first <= last && last <= height, "rows blanked are rows of the grid");
    FakeDisplay::blankRows(first, last, attribute);
  }
  void placeCursor(int row, int column) override {
    checkCursor(row, column);
    FakeDisplay::placeCursor(row, column);
  }
  void handOver(int row, int column) override {
    checkCursor(row, column);
    FakeDisplay::handOver(row, column);
  }
  void restore(int row, int column) override {
    checkCursor(row, column);
    FakeDisplay::restore(row, column);
  }

 private:
  void checkCursor(int row, int column) const {
    check(!begun || (row >= 1 && row <= height && column >= 1 && column <= width + 1),
          "the cursor stays in the grid");
  }
};

struct Fakes : FakePlatform {
  Fakes(int columns, int rows) : FakePlatform(columns, rows), checked(columns, rows) {}
  CheckedDisplay checked;
  kelvoma::platform::Platform all() {
    kelvoma::platform::Platform platform = FakePlatform::platform();
    return {platform.files,     platform.clock,    platform.facts,    checked,
            platform.output,    platform.settings, platform.keyboard, platform.printer,
            platform.processes, platform.signals,  platform.errors};
  }
};

/// The pick, worked out from the clock by the rules of the generator.
float pickFor(const kelvoma::platform::TimeOfDay& now, float count) {
  long total = ((now.hour * 60L + now.minute) * 60 + now.second) * 100 + now.hundredths;
  float seconds = static_cast<float>(static_cast<double>(total) / 100.0);
  double seed = seconds;
  std::uint64_t bits;
  std::memcpy(&bits, &seed, sizeof bits);
  std::uint32_t state = static_cast<std::uint32_t>(((bits >> 32) ^ (bits >> 48)) & 0xFFFF) << 8;
  state = (state * 0xFD43FDu + 0xC39EC3u) & 0xFFFFFFu;
  float random = static_cast<float>(state) / 16777216.0f;
  long double v = static_cast<long double>(random) * count + 1.0L;
  return static_cast<float>(std::floor(v));
}

/// What the run must come to.
struct Expected {
  int status = 0;  ///< without a Ctrl+C
  bool runs = false;
  std::string command;
  bool reported = false;  ///< the report was printed
};

Expected expectedRun(const std::string* list, const kelvoma::platform::TimeOfDay& now,
                     int startError) {
  Expected expected;
  if (!list) {
    expected.status = kelvoma::kFileNotFound;
    return expected;
  }
  kelvoma::reference::ReferenceReader reader(*list);
  kelvoma::reference::NumberResult count = reader.readNumber();
  if (count.error != 0) {
    expected.status = count.error;
    return expected;
  }
  if (count.value == 0) return expected;
  const float pick = pickFor(now, count.value);
  float linesRead = 0;
  std::string entry;
  for (;;) {
    if (reader.endOfFile()) return expected;  // the quiet end
    linesRead = linesRead + 1.0f;
    kelvoma::reference::LineResult line = reader.readLine();
    if (line.error != 0) {
      expected.status = line.error;
      return expected;
    }
    if (pick == linesRead) {
      entry = std::move(line.value);
      break;
    }
  }
  std::string destination;
  do {
    kelvoma::reference::LineResult line = reader.readLine();
    if (line.error != 0) {
      expected.status = line.error;
      return expected;
    }
    destination = std::move(line.value);
  } while (!reader.endOfFile());
  if (5 + entry.size() > kelvoma::kMaxTextLength ||
      5 + entry.size() + destination.size() > kelvoma::kMaxTextLength) {
    expected.status = kelvoma::kIllegalFunctionCall;
    return expected;
  }
  expected.reported = true;
  expected.command = "copy " + entry + destination;
  if (expected.command.size() > 124) {
    expected.status = kelvoma::kIllegalFunctionCall;
    return expected;
  }
  expected.runs = true;
  expected.status = startError;
  return expected;
}

const char* const kCounts[] = {"0",        "1",        "2",        "3",        "0.5",  "2.5",
                               "-2",       "-0.25",    "16777215", "16777216", "1E30", "-1E30",
                               "16777217", "16777218", "&HFFFF",   "1e-3",     "7%",   "40000%",
                               "3#",       "&H7",      "4.999999", "1.0E1",    "",     "x"};
const char* const kTerminators[] = {"\r\n", "\r", " ", ",", "\t", "\n", " ,", ""};
const char* const kLineEnds[] = {"\r\n", "\r", "\n\r", "\r\n\x1a", "\x00\r\n", "\n"};

std::string generatedList(Input& in) {
  std::string list = kCounts[in.byte() % std::size(kCounts)];
  list += kTerminators[in.byte() % std::size(kTerminators)];
  const int lines = in.byte() % 12;
  for (int i = 0; i < lines; ++i) {
    const int kind = in.byte() % 5;
    switch (kind) {
      case 0:  // a short line of any bytes
        list += in.text(in.byte() % 24);
        break;
      case 1:  // a name around the command's 124-byte limit
        list += std::string(40 + in.byte() % 80, static_cast<char>('a' + i));
        break;
      case 2:  // around the longest line and the longest text
        list += std::string(32755 + in.byte() % 16, 'L');
        break;
      case 3:  // an entry with the blank that parts it from the destination
        list += "S" + std::to_string(i) + ".SCR ";
        break;
      case 4:
        break;
    }
    std::string_view end = kLineEnds[in.byte() % std::size(kLineEnds)];
    list.append(end.data(), end.size());
  }
  list += in.rest();
  return list;
}

/// 50 to 5,000 distinct entries and a destination, with a count of the
/// entries or a few more or fewer: every pick gives a command of its own, so
/// that a pick that is off by one entry, or off only for larger counts,
/// shows.
std::string distinctList(Input& in) {
  const int entries = 50 + ((in.byte() << 8) | in.byte()) % 4951;
  std::string list = std::to_string(entries + in.byte() % 5 - 2) + "\r\n";
  for (int i = 1; i <= entries; ++i) list += "E" + std::to_string(i) + ".SCR \r\n";
  list += "DEST\r\n";
  return list + in.rest();
}

/// About 2^24 empty lines and a destination, read in large blocks. The count
/// of lines read is a Single: it grows to 2^24 and stays there, so a pick
/// is met only up to 2^24. Worked out here without reading 2^24 lines byte
/// by byte: the entry is an empty line, the destination "DEST".
struct ManyLines {
  std::string list;
  Expected expected;
};

ManyLines manyLines(Input& in, const kelvoma::platform::TimeOfDay& now, int startError) {
  const float counts[] = {16777216.0f, 16777217.0f, 16777218.0f, 33554432.0f, 16777215.0f};
  const char* const written[] = {"16777216", "16777217", "16777218", "33554432", "16777215"};
  const int which = in.byte() % 5;
  ManyLines many;
  many.list = written[which];
  many.list += "\r\n";
  const std::size_t empty = (std::size_t{1} << 24) - 2 + in.byte() % 5;
  many.list.append(empty, '\r');
  many.list += "DEST\r\n";
  const float pick = pickFor(now, counts[which]);
  const double lines = static_cast<double>(empty) + 1;
  if (pick >= 1 && pick <= 16777216.0f && pick <= lines) {
    if (pick == lines) {
      many.expected.status = kelvoma::kInputPastEnd;  // the destination was picked
    } else {
      many.expected = {startError, true, "copy DEST", true};
    }
  }
  return many;
}

bool allowedStatus(int status) {
  if (status == 0 || status == 3 || status == kelvoma::kBreakExitStatus) return true;
  return status >= 1 && status <= 255 &&
         kelvoma::messageText(static_cast<kelvoma::ErrorNumber>(status)) != "Unprintable error";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const int flags = in.byte();
  const int columns = in.byte() % 200 + 1;
  const int rows = in.byte() % 70 + 1;
  Fakes fakes(columns, rows);
  fakes.facts.stdoutIsConsole = (flags & 1) != 0;
  fakes.facts.stdinIsConsole = (flags & 2) != 0;
  fakes.facts.hasDisplay = (flags & 4) == 0;
  if (flags & 8) fakes.processes.env = {"PATH=/bin", "comspec=/no", "COMSPEC=/bin/cmd "};
  int startError = 0;
  if (flags & 16) startError = (flags & 32) ? kelvoma::kOutOfMemory : kelvoma::kIllegalFunctionCall;
  fakes.processes.startError = startError;
  const bool pressBreak = (flags & 64) != 0;
  fakes.clock.now = {in.byte() % 24, in.byte() % 60, in.byte() % 60, in.byte() % 100};
  const int leftRow = in.byte();
  const int leftColumn = in.byte();
  if (leftRow != 0)
    fakes.checked.cursorLeft = kelvoma::platform::CursorPosition{leftRow % 80, leftColumn};
  const int breakAt = in.byte() + 1;
  const std::size_t blockSizes[] = {1, 3, 512, 4096, 65536, 1 << 20};
  fakes.files.blockSize = blockSizes[in.byte() % std::size(blockSizes)];
  const int form = in.byte() % 16;
  std::string list;
  Expected expected;
  const bool noList = form == 14;
  // The long list only with a second byte that says so: each run of it
  // takes a good part of a second.
  if (form == 15 && in.byte() == 0x24) {
    ManyLines many = manyLines(in, fakes.clock.now, startError);
    list = std::move(many.list);
    expected = many.expected;
    fakes.files.blockSize = 1 << 20;
  } else {
    list = form == 13 ? distinctList(in) : form >= 8 ? generatedList(in) : in.rest();
    expected = expectedRun(noList ? nullptr : &list, fakes.clock.now, startError);
  }
  // One byte per read is slow for a large list; the reader's own target
  // reads large lists a byte at a time.
  if (list.size() > 8192 && fakes.files.blockSize < 512) fakes.files.blockSize = 512;
  if (!noList) fakes.files.contents["kelvoma.cfg"] = std::move(list);
  if (pressBreak) {
    fakes.files.onRead = [&](int readNumber) {
      if (readNumber == breakAt) fakes.signals.press(&kelvoma::platform::KeyRequests::breakRequest);
    };
  }

  kelvoma::platform::Platform platform = fakes.all();
  const int status = kelvoma::runKelvoma(platform);

  check(allowedStatus(status), "the exit status is 0, 3, 130 or an error number");
  const bool broken = pressBreak && status == kelvoma::kBreakExitStatus;
  if (!broken) {
    check(status == expected.status || (expected.runs && startError == 0 && status == 3),
          "the outcome is the reference reader's and the pick's");
    check(fakes.processes.runs.size() == (expected.runs ? 1u : 0u),
          "the interpreter runs once when the copy is reached, else never");
  } else {
    check(fakes.processes.runs.empty(), "after Ctrl+C during the reading nothing runs");
  }
  if (!fakes.processes.runs.empty()) {
    const auto& run = fakes.processes.runs.front();
    check(run.path == ((flags & 8) ? "/bin/cmd " : fakes.processes.bundled),
          "the interpreter is COMSPEC's, or the bundled one");
    check(run.arguments.size() == 2 && run.arguments[0] == "/C", "the command follows /C");
    check(run.arguments[1].size() <= 124, "the command handed over is at most 124 bytes");
    check(run.arguments[1] == expected.command, "the command is copy, the entry, the destination");
  }
  if (status != 0 && status != 3 && status != kelvoma::kBreakExitStatus)
    check(fakes.output.bytes.find(
              kelvoma::messageText(static_cast<kelvoma::ErrorNumber>(status))) != std::string::npos,
          "an error end writes the error's message");
  if (status == 0 && fakes.processes.runs.empty()) {
    check(fakes.output.bytes.empty(), "a quiet end writes nothing");
    for (const auto& cell : fakes.checked.cells)
      check(cell.character == ' ', "a quiet end leaves the screen blank");
  }
  if (expected.reported && !broken && !fakes.facts.stdoutIsConsole) {
    check(fakes.output.bytes.find("New screen is located in:") != std::string::npos &&
              fakes.output.bytes.find("It contains:") != std::string::npos,
          "the report goes to a redirected output");
  }
  check(!fakes.files.anyOpen(), "the list file is closed at the end");
  check(!fakes.signals.installed, "the keyboard watch is withdrawn at the end");
  check(!fakes.settings.log.empty() && fakes.settings.log.back() == "putBack",
        "the terminal's settings are put back at the end");
  check(!fakes.checked.begun || fakes.checked.restored, "the display is put back at the end");
  check(!fakes.checked.handedOver, "the display is taken back after the interpreter");
  return 0;
}
