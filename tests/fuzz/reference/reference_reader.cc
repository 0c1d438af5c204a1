/*
 * Reads a list file one byte at a time and records the outcome as a trace that can be compared
 * with another reader's. The constructor cuts the data at the end mark; after that, readNumber()
 * and readLine() both work through next() and putBack() on one shared position. The count has to
 * be read first, since its terminator decides where the first line starts. referenceTrace() drives
 * that sequence, and describeDifference() and shown() turn a mismatch into a short report.
 */
#include "reference/reference_reader.h"

#include <algorithm>
#include <cstdio>

namespace kelvoma::reference {
namespace {

// These are ints to match next(), whose -1 must stay apart from every byte; the end mark is a char
// because it is searched for in the text itself.
constexpr int kCR = 13;
constexpr int kLF = 10;
constexpr int kNul = 0;
constexpr int kBlank = 32;
constexpr int kComma = 44;
constexpr char kEndMark = 26;

constexpr int kIllegalFunctionCall = 5;
constexpr int kInputPastEnd = 62;

}  // namespace

// Keeps a view, not a copy, so the file's bytes must outlive the reader.
ReferenceReader::ReferenceReader(std::string_view file) : data_(file) {
  // Nothing at or after the first end mark is ever read.
  std::size_t mark = data_.find(kEndMark);
  if (mark != std::string_view::npos) data_ = data_.substr(0, mark);
}

// At the end the position does not move, so further calls keep giving -1. The cast keeps byte 0xFF
// at 255 instead of a negative number that would look like the end.
int ReferenceReader::next() {
  if (at_ >= data_.size()) return -1;
  return static_cast<unsigned char>(data_[at_++]);
}

bool ReferenceReader::endOfFile() const { return at_ >= data_.size(); }

void ReferenceReader::takeLineFeedAfterCr() {
  int after = next();
  // At the end of data next() took nothing, so putting back would step onto the CR and read it a
  // second time.
  if (after >= 0 && after != kLF) putBack();
}

// Fails with 62 only when no byte is left at the start. A lone CR, or NULs up to the end, still
// gives an empty line.
LineResult ReferenceReader::readLine() {
  int byte = next();
  if (byte < 0) return LineResult{kInputPastEnd, {}};
  std::string value;
  while (byte >= 0) {
    if (byte == kCR) {
      takeLineFeedAfterCr();
      break;
    }
    if (byte == kLF) {
      // The LF, the LFs right after it and a CR right after them are all
      // part of the value.
      value += '\n';
      byte = next();
      while (byte == kLF) {
        value += '\n';
        byte = next();
      }
      // Takes a single CR: in LF CR CR the second one reaches the top of the loop and ends the
      // line.
      if (byte == kCR) {
        value += '\r';
        byte = next();
      }
      continue;
    }
    if (byte != kNul) value += static_cast<char>(byte);
    byte = next();
  }
  // Checked once the line and its end have been taken, on the size without NULs.
  if (value.size() > kMaxValue) return LineResult{kIllegalFunctionCall, {}};
  return LineResult{0, value};
}

// Skips leading blanks, gathers the field up to a comma, blank, CR or the end, then takes the
// terminator so that readLine() starts on the right byte.
NumberResult ReferenceReader::readNumber() {
  int byte = next();
  while (byte == kBlank) byte = next();
  if (byte < 0) return NumberResult{kInputPastEnd, 0};

  std::string field;
  while (byte >= 0 && byte != kComma && byte != kBlank && byte != kCR) {
    if (byte == kLF) {
      // The LFs go into the text; a CR right after them is dropped.
      field += '\n';
      byte = next();
      while (byte == kLF) {
        field += '\n';
        byte = next();
      }
      // Unlike in readLine(), this CR is left out of the text: 3 LF CR 5 gives "3\n5", which is
      // the number 35.
      if (byte == kCR) byte = next();
      continue;
    }
    if (byte != kNul) field += static_cast<char>(byte);
    byte = next();
  }

  // A run of blanks and one comma or CR after it count as a single terminator. Any other byte
  // belongs to the first line: in "3 word" the w is put back.
  if (byte == kBlank) {
    byte = next();
    while (byte == kBlank) byte = next();
    if (byte == kCR)
      takeLineFeedAfterCr();
    else if (byte >= 0 && byte != kComma)
      putBack();
  } else if (byte == kCR) {
    takeLineFeedAfterCr();
  }
  // A comma is taken; the end of data just stops.

  if (field.size() > kMaxValue) return NumberResult{kIllegalFunctionCall, 0};
  // The length test comes first, so an overlong field gives 5 whatever number it holds. An empty
  // field gives 0.
  return parseNumber(field);
}

ListTrace referenceTrace(std::string_view file) {
  ReferenceReader reader(file);
  ListTrace trace;
  NumberResult count = reader.readNumber();
  if (count.error != 0) {
    trace.error = count.error;
    return trace;
  }
  trace.countRead = true;
  trace.countBits = static_cast<std::uint32_t>(outcomeOfValue(count.value));
  // Ends for any input: a successful readLine() takes at least one byte, so 62 comes in the end.
  for (;;) {
    trace.endBefore.push_back(reader.endOfFile());
    LineResult line = reader.readLine();
    if (line.error != 0) {
      trace.error = line.error;
      return trace;
    }
    trace.lines.push_back(line.value);
  }
}

std::uint64_t referenceCount(std::string_view file) {
  return outcomeCode(ReferenceReader(file).readNumber());
}

std::string shown(std::string_view bytes, std::size_t around) {
  constexpr std::size_t kShown = 120;
  std::string text;
  std::size_t from = 0;
  std::size_t to = bytes.size();
  if (to > kShown) {
    // Centres the 120 bytes on `around` and holds them inside the text: for 32766 bytes and around
    // 32760, from would be 32700 and is pulled back to 32646.
    from = around > kShown / 2 ? around - kShown / 2 : 0;
    if (from > to - kShown) from = to - kShown;
    to = from + kShown;
    text += "(" + std::to_string(bytes.size()) + " bytes, from " + std::to_string(from) + ") ";
  }
  for (std::size_t i = from; i < to; ++i) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    // The backslash is escaped too, so a literal \x0D in the data cannot be mistaken for a CR.
    if (byte >= 32 && byte < 127 && byte != '\\') {
      text += static_cast<char>(byte);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
    }
  }
  return text;
}

std::string describeDifference(const ListTrace& fast, const ListTrace& reference) {
  if (fast == reference) return "";
  // Two counts that failed with different errors pass this test, both having countRead false and
  // no bits; they are told apart by the last return.
  if (fast.countRead != reference.countRead || fast.countBits != reference.countBits) {
    auto count = [](const ListTrace& trace) {
      if (!trace.countRead) return "error " + std::to_string(trace.error);
      char bits[16];
      std::snprintf(bits, sizeof bits, "0x%08X", trace.countBits);
      return std::string(bits);
    };
    return "the count: reader " + count(fast) + ", reference " + count(reference);
  }
  std::size_t steps = std::max(fast.endBefore.size(), reference.endBefore.size());
  for (std::size_t i = 0; i < steps; ++i) {
    std::string where = "line " + std::to_string(i + 1) + ": ";
    if (i >= fast.endBefore.size() || i >= reference.endBefore.size())
      return where + "read by one only";
    if (fast.endBefore[i] != reference.endBefore[i])
      return where + "endOfFile() before it: reader " + (fast.endBefore[i] ? "true" : "false") +
             ", reference " + (reference.endBefore[i] ? "true" : "false");
    bool fastHas = i < fast.lines.size();
    bool referenceHas = i < reference.lines.size();
    if (fastHas != referenceHas || (fastHas && fast.lines[i] != reference.lines[i])) {
      // Finds the first differing byte, so that shown() places its window there in a long line.
      std::size_t part = 0;
      if (fastHas && referenceHas)
        while (part < fast.lines[i].size() && part < reference.lines[i].size() &&
               fast.lines[i][part] == reference.lines[i][part])
          ++part;
      auto line = [i, part](const ListTrace& trace) {
        return i < trace.lines.size() ? "\"" + shown(trace.lines[i], part) + "\""
                                      : "error " + std::to_string(trace.error);
      };
      return where + "reader " + line(fast) + ", reference " + line(reference);
    }
  }
  return "the final error: reader " + std::to_string(fast.error) + ", reference " +
         std::to_string(reference.error);
}

}  // namespace kelvoma::reference
