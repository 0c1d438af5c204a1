// The ANSI display: any grid size on any terminal size, in a UTF-8 locale or
// not, and any run of the console's display operations with any bytes. The
// bytes the terminal is sent are parsed, and checked:
//   - they hold only the control sequences the display means: cursor
//     position, the SGR colours, clear, cursor hide and show, the scroll
//     region, save and restore of the cursor, and the cursor report request
//     while the terminal is taken back; a bell only for bell(), a line feed
//     only to scroll the text viewport, from its bottom row; no other C0 or
//     C1 byte, no ESC, whatever bytes were drawn;
//   - in a UTF-8 locale the text is well-formed UTF-8 without C1 characters;
//   - every cursor position lies on the terminal, every character is drawn
//     at a known position, on a row and column both the grid and the
//     terminal have, never past the terminal's last column.
//
// Input: terminal columns and rows, grid columns and rows, the locale, then
// operations: an operation byte and its arguments.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "platform/cp437.h"
#include "platform/posix/ansi_display.h"

namespace {

using kelvoma::platform::AnsiDisplay;
using kelvoma::platform::CursorPosition;
using kelvoma::platform::GlyphTable;

using kelvoma::fuzz::check;
using kelvoma::fuzz::Input;

/// Reads what the display sends as a terminal would, checking each piece.
class Terminal : public kelvoma::platform::TerminalWriter {
 public:
  Terminal(int columns, int rows, bool utf8) : columns_(columns), rows_(rows), utf8_(utf8) {}

  int gridWidth = 1;
  int gridHeight = 2;
  bool askingAllowed = false;  ///< inside takeBack()
  int bellsExpected = 0;
  int bells = 0;

  KELVOMA_ORACLE void write(std::string_view bytes) override {
    pending_ += bytes;
    parse();
    check(pending_.empty(), "each write ends on a whole sequence or character");
  }

  /// The other program had the terminal: where its cursor is, is not known.
  void forgetCursor() { cursor_.reset(); }

 private:
  KELVOMA_ORACLE void parse() {
    std::size_t at = 0;
    while (at < pending_.size()) {
      const auto byte = static_cast<std::uint8_t>(pending_[at]);
      std::size_t used = 0;
      if (byte == 0x1b) {
        used = escape(at);
      } else if (byte == '\a') {
        ++bells;
        used = 1;
      } else if (byte == '\n') {
        check(cursor_ && cursor_->row == scrollBottom(), "a line feed comes from the bottom row");
        used = 1;
      } else {
        used = character(at);
      }
      if (used == 0) break;  // not whole yet
      at += used;
    }
    pending_.erase(0, at);
  }

  int scrollBottom() const { return region_ ? *region_ : rows_; }

  KELVOMA_ORACLE static bool number(std::string_view text, int& value) {
    if (text.empty() || text.size() > 6) return false;
    value = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    return true;
  }

  KELVOMA_ORACLE std::size_t escape(std::size_t at) {
    check(at + 1 < pending_.size(), "ESC never ends a write");
    const char kind = pending_[at + 1];
    if (kind == '7') {
      saved_ = cursor_;
      return 2;
    }
    if (kind == '8') {
      cursor_ = saved_;
      return 2;
    }
    check(kind == '[', "ESC starts only CSI, save and restore");
    std::size_t end = at + 2;
    while (end < pending_.size() && static_cast<std::uint8_t>(pending_[end]) >= 0x20 &&
           static_cast<std::uint8_t>(pending_[end]) <= 0x3f)
      ++end;
    check(end < pending_.size(), "a control sequence ends in the same write");
    const char final = pending_[end];
    const std::string_view parameters = std::string_view(pending_).substr(at + 2, end - at - 2);
    controlSequence(parameters, final);
    return end + 1 - at;
  }

  KELVOMA_ORACLE static std::vector<std::string_view> split(std::string_view parameters) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (;;) {
      std::size_t semicolon = parameters.find(';', from);
      parts.push_back(parameters.substr(from, semicolon - from));
      if (semicolon == std::string_view::npos) return parts;
      from = semicolon + 1;
    }
  }

  KELVOMA_ORACLE void controlSequence(std::string_view parameters, char final) {
    const std::vector<std::string_view> parts = split(parameters);
    switch (final) {
      case 'H': {
        int row = 0, column = 0;
        check(parts.size() == 2 && number(parts[0], row) && number(parts[1], column),
              "a cursor position has a row and a column");
        check(row >= 1 && row <= rows_ && column >= 1 && column <= columns_,
              "every cursor position lies on the terminal");
        cursor_ = CursorPosition{row, column};
        return;
      }
      case 'm': {
        check(parts[0] == "0", "every SGR starts from the default");
        for (std::size_t i = 1; i < parts.size(); ++i) {
          int value = 0;
          check(number(parts[i], value), "SGR parameters are numbers");
          bool colour = (value >= 30 && value <= 37) || (value >= 90 && value <= 97) ||
                        (value >= 40 && value <= 47) || value == 5;
          check(colour, "SGR sets colours and blink only");
        }
        return;
      }
      case 'J':
        check(parameters == "2", "only the whole terminal is cleared");
        return;
      case 'l':
      case 'h':
        check(parameters == "?25", "the only mode set is the cursor's visibility");
        return;
      case 'r': {
        if (parameters.empty()) {
          region_.reset();
        } else {
          int top = 0, bottom = 0;
          check(parts.size() == 2 && number(parts[0], top) && number(parts[1], bottom),
                "a scroll region has a top and a bottom");
          check(top == 1 && bottom >= 2 && bottom <= rows_ && bottom <= gridHeight - 1,
                "the scroll region is the text viewport, as far as the terminal has rows");
          region_ = bottom;
        }
        cursor_ = CursorPosition{1, 1};  // setting the region homes the cursor
        return;
      }
      case 'n':
        check(parameters == "6" && askingAllowed,
              "the cursor is asked for only when the terminal is taken back");
        return;
      default:
        check(false, "no control sequence the display does not mean");
    }
  }

  KELVOMA_ORACLE std::size_t character(std::size_t at) {
    const auto byte = static_cast<std::uint8_t>(pending_[at]);
    check(byte >= 0x20 && byte != 0x7f, "no C0 byte or DEL reaches the terminal as text");
    std::size_t length = 1;
    if (utf8_) {
      check(byte < 0x80 || (byte >= 0xc2 && byte <= 0xf4), "UTF-8 text is well formed");
      length = byte < 0x80 ? 1 : byte < 0xe0 ? 2 : byte < 0xf0 ? 3 : 4;
      check(at + length <= pending_.size(), "a character ends in the same write");
      std::uint32_t code = length == 1 ? byte : byte & (0x7f >> length);
      for (std::size_t i = 1; i < length; ++i) {
        const auto more = static_cast<std::uint8_t>(pending_[at + i]);
        check(more >= 0x80 && more <= 0xbf, "UTF-8 text is well formed");
        code = code << 6 | (more & 0x3f);
      }
      static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
      check(code >= kLeast[length] && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff),
            "UTF-8 text is well formed");
      check(code < 0x80 || code >= 0xa0, "no C1 character reaches the terminal");
    } else {
      check(byte < 0x80 || byte >= 0xa0, "no C1 byte reaches the terminal");
    }
    check(cursor_.has_value(), "text is drawn only where the cursor is known");
    check(cursor_->column <= columns_, "nothing is drawn past the terminal's last column");
    check(cursor_->row <= std::min(rows_, gridHeight) && cursor_->column <= gridWidth,
          "text is drawn only in cells both the grid and the terminal have");
    ++cursor_->column;
    return length;
  }

  int columns_;
  int rows_;
  bool utf8_;
  std::string pending_;
  std::optional<CursorPosition> cursor_;
  std::optional<CursorPosition> saved_;
  std::optional<int> region_;
};

bool latin1(std::string& out, char32_t character) {
  if (character >= 0x100) return false;
  out += static_cast<char>(character);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const int columns = in.byte() % 200 + 1;
  const int rows = in.byte() % 80 + 1;
  const int width = in.byte() % 140;  // 0 too: the display takes at least 1
  const int height = in.byte() % 70;
  const bool utf8 = (in.byte() & 1) != 0;
  Terminal terminal(columns, rows, utf8);
  std::optional<CursorPosition> answer;
  // Outside UTF-8, an 8-bit set that has every code point below 256, C1
  // controls included: the glyph table must keep those out.
  const GlyphTable glyphs = utf8 ? GlyphTable::utf8() : GlyphTable(latin1);
  AnsiDisplay display(terminal, columns, rows, glyphs, [&] { return answer; });
  terminal.gridWidth = std::max(width, 1);
  terminal.gridHeight = std::max(height, 2);
  display.begin(width, height);

  const int W = terminal.gridWidth;
  const int H = terminal.gridHeight;
  auto row = [&] { return in.byte() % (H + 4) - 1; };
  auto column = [&] { return in.byte() % (W + 5) - 1; };
  bool handedOver = false;
  while (in.more()) {
    const int operation = in.byte() % 12;
    // While handed over the other program draws; only a handed-over display
    // is taken back.
    if (handedOver != (operation == 8 || operation == 9)) continue;
    switch (operation) {
      case 0:
      case 1: {
        const int r = row();
        const int c = column();
        const auto attribute = static_cast<std::uint8_t>(in.byte());
        const std::string bytes = in.text(static_cast<std::size_t>(in.byte()) * (operation + 1));
        display.putText(
            r, c, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
            attribute);
        break;
      }
      case 2: {
        const int first = row();
        const int last = row();
        display.blankRows(first, last, static_cast<std::uint8_t>(in.byte()));
        break;
      }
      case 3:
        display.scrollViewport(static_cast<std::uint8_t>(in.byte()));
        break;
      case 4: {
        const int r = row();
        display.placeCursor(r, column());
        break;
      }
      case 5:
        display.bell();
        ++terminal.bellsExpected;
        break;
      case 6:
        display.flush();
        break;
      case 7: {
        const int r = row();
        display.handOver(r, column());
        handedOver = true;
        terminal.forgetCursor();
        break;
      }
      case 8: {
        const int r = in.byte();
        const int c = in.byte();
        answer.reset();
        if (r != 0) answer = CursorPosition{r, c + 1};
        terminal.askingAllowed = true;
        display.takeBack();
        terminal.askingAllowed = false;
        handedOver = false;
        break;
      }
      case 9:
        display.takeBackWithoutAsking();
        handedOver = false;
        break;
      case 10:
      case 11: {
        const int r = row();
        display.restore(r, column());
        handedOver = true;
        terminal.forgetCursor();
        break;
      }
    }
  }
  display.flush();
  check(terminal.bells == terminal.bellsExpected, "a bell is sent for each bell() only");
  return 0;
}
