// The terminal's replies. Any bytes, as they come one at a time while the
// display waits for a cursor report, give a position exactly when they end
// with a whole report in range (worked out here on its own, from the end
// backwards), and a report after any keys typed meanwhile gives its own
// position. Any bytes typed split into keys of at least one byte that make
// up all of them, and keys as terminals send them (characters, UTF-8,
// control and SS3 sequences, Alt with a key) split into exactly those keys:
// the reader never takes a byte of the next key.
//
// Input: a mode byte (bit 0: keys, else cursor reports), then bytes; in the
// generated forms the bytes choose the keys, the row and the column.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/key_framing.h"
#include "fuzz_input.h"
#include "platform/posix/terminal_replies.h"

namespace {

using kelvoma::platform::CursorPosition;
using kelvoma::platform::cursorReportAtEnd;
using kelvoma::platform::kMaxReportedPosition;

using kelvoma::fuzz::check;
using kelvoma::fuzz::Input;

/// The decimal number that ends at `end` (leading zeros allowed), moving
/// `end` to its first digit; -1 when there is none, and anything above
/// kMaxReportedPosition as kMaxReportedPosition + 1.
KELVOMA_ORACLE long digitsBackwards(std::string_view text, std::size_t& end) {
  std::size_t first = end;
  while (first > 0 && text[first - 1] >= '0' && text[first - 1] <= '9') --first;
  if (first == end) return -1;
  long value = 0;
  for (std::size_t i = first; i < end; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > kMaxReportedPosition) value = kMaxReportedPosition + 1;  // too large, whatever
  }
  end = first;
  return value;
}

/// The reference: the bytes end with ESC [ row ; column R, read backwards.
KELVOMA_ORACLE std::optional<CursorPosition> reportAtEndByHand(std::string_view text) {
  std::size_t end = text.size();
  if (end == 0 || text[end - 1] != 'R') return std::nullopt;
  --end;
  long column = digitsBackwards(text, end);
  if (column < 0 || end == 0 || text[end - 1] != ';') return std::nullopt;
  --end;
  long row = digitsBackwards(text, end);
  if (row < 0 || end < 2 || text[end - 1] != '[' || text[end - 2] != '\x1b') return std::nullopt;
  if (row < 1 || column < 1 || row > kMaxReportedPosition || column > kMaxReportedPosition)
    return std::nullopt;
  return CursorPosition{static_cast<int>(row), static_cast<int>(column)};
}

KELVOMA_ORACLE bool same(const std::optional<CursorPosition>& a,
                         const std::optional<CursorPosition>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->row == b->row && a->column == b->column);
}

void cursorReports(Input& in) {
  const int form = in.byte() % 2;
  std::string bytes = in.rest();
  if (form == 1 && bytes.size() >= 4) {
    // Keys typed meanwhile, then the answer.
    int row = ((static_cast<std::uint8_t>(bytes[0]) << 8) | static_cast<std::uint8_t>(bytes[1]));
    int column = ((static_cast<std::uint8_t>(bytes[2]) << 8) | static_cast<std::uint8_t>(bytes[3]));
    row = row % kMaxReportedPosition + 1;
    column = column % kMaxReportedPosition + 1;
    std::string received =
        bytes.substr(4) + "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "R";
    std::optional<CursorPosition> got = cursorReportAtEnd(received);
    check(got && got->row == row && got->column == column, "a whole report gives its position");
    return;
  }
  // As the display reads them: one byte at a time, asking after each.
  std::string received;
  for (char c : bytes) {
    received.push_back(c);
    check(same(cursorReportAtEnd(received), reportAtEndByHand(received)),
          "a position exactly when the bytes end with a whole report in range");
  }
}

void appendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xe0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xf0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
  }
}

/// A UTF-8 character of two to four bytes.
std::string wideCharacter(Input& in) {
  std::uint32_t code = (static_cast<std::uint32_t>(in.byte()) << 16 | in.byte() << 8 | in.byte());
  code = 0x80 + code % (0x110000 - 0x80);
  if (code >= 0xd800 && code <= 0xdfff) code -= 0x800;  // no surrogates
  std::string out;
  appendUtf8(out, code);
  return out;
}

/// A control sequence, or SS3 and its byte.
std::string generatedSequence(Input& in, bool control) {
  std::string key;
  if (control) {
    key = "\x1b[";
    int parameters = in.byte() % 8;
    for (int i = 0; i < parameters; ++i) key.push_back(static_cast<char>(0x30 + in.byte() % 16));
    int intermediates = in.byte() % 3;
    for (int i = 0; i < intermediates; ++i) key.push_back(static_cast<char>(0x20 + in.byte() % 16));
  } else {
    key = "\x1bO";
  }
  key.push_back(static_cast<char>(0x40 + in.byte() % 63));
  return key;
}

/// One key as a terminal sends it.
std::string generatedKey(Input& in) {
  const int kind = in.byte() % 6;
  std::string key;
  switch (kind) {
    case 0: {  // one byte that is not Escape and starts no UTF-8 character
      int b = in.byte();
      if (b == 0x1b || (b >= 0xc2 && b <= 0xf4)) b = 'k';
      key.push_back(static_cast<char>(b));
      break;
    }
    case 1:
      key = wideCharacter(in);
      break;
    case 2:  // a control sequence
    case 3:  // SS3 and its byte
      key = generatedSequence(in, kind == 2);
      break;
    case 4: {  // Alt and a one-byte key (Escape too), not [ or O
      int b = in.byte() % 128;
      if (b == '[' || b == 'O') b = 'a';
      // Alt+Escape goes on into Alt with a sequence when [ or O follows.
      if (b == 0x1b && in.byte() % 2 == 0) {
        key = "\x1b" + generatedSequence(in, in.byte() % 2 == 0);
        break;
      }
      key = "\x1b";
      key.push_back(static_cast<char>(b));
      break;
    }
    case 5:  // Alt and a UTF-8 character
      key = "\x1b" + wideCharacter(in);
      break;
  }
  return key;
}

std::vector<std::string> splitKeys(std::string_view typed) {
  std::vector<std::string> keys;
  while (!typed.empty()) {
    // A key that may go on is whole when nothing more comes.
    std::size_t length = kelvoma::keyLength(typed);
    if (length == 0) length = typed.size();
    check(length >= 1 && length <= typed.size(), "a key is one byte or more of what was typed");
    keys.emplace_back(typed.substr(0, length));
    typed.remove_prefix(length);
  }
  return keys;
}

void keys(Input& in) {
  const int form = in.byte() % 3;
  if (form == 0) {
    std::string typed = in.rest();
    std::string joined;
    for (const std::string& key : splitKeys(typed)) joined += key;
    check(joined == typed, "the keys make up all that was typed");
    return;
  }
  std::vector<std::string> sent;
  std::string typed;
  while (in.more()) {
    std::string key = generatedKey(in);
    // After Alt+Escape, [ or O would make it Alt with a sequence.
    if (!sent.empty() && sent.back() == "\x1b\x1b" && (key[0] == '[' || key[0] == 'O')) continue;
    sent.push_back(key);
    typed += sent.back();
  }
  // Escape alone is a key when nothing comes after it at once.
  if (form == 2) {
    sent.push_back("\x1b");
    typed += "\x1b";
  }
  check(splitKeys(typed) == sent, "keys as terminals send them split into those keys");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  if (in.byte() % 2 == 1)
    keys(in);
  else
    cursorReports(in);
  return 0;
}
