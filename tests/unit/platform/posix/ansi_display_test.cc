// AnsiDisplay drives a terminal emulated by libvterm; the tests read back the
// cells, colours (libvterm palette indices) and cursor it ends up with.
#include "platform/posix/ansi_display.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace kelvoma::platform {
namespace {

// Wraps one libvterm instance and keeps what it reports through callbacks. Rows and columns count
// from 1 on the outside, as in the escape sequences, and from 0 inside libvterm; cell() and
// cursor() do the conversion. Copying is ruled out because the instance is owned and its callbacks
// hold this object's address.
class VirtualTerminal {
 public:
  // vterm_new takes rows before columns, the reverse of this constructor's order.
  VirtualTerminal(int columns, int rows, bool utf8) : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, utf8 ? 1 : 0);
    vterm_output_set_callback(vt_, &VirtualTerminal::onOutput, this);
    screen_ = vterm_obtain_screen(vt_);
    // libvterm keeps the pointer to this struct and does not copy it, so the struct has to be a
    // member that lives as long as the screen.
    callbacks_.settermprop = &VirtualTerminal::onTermProp;
    callbacks_.bell = &VirtualTerminal::onBell;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    // A hard reset brings the screen into a defined state before the first input. It comes after
    // the callbacks are set, so that the properties it sets are reported to them.
    vterm_screen_reset(screen_, 1);
  }
  ~VirtualTerminal() { vterm_free(vt_); }
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  VTermScreenCell cell(int row, int column) const {
    // Zeroed first, because libvterm leaves the cell untouched for a position outside the screen;
    // such a position then reads as a blank.
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  // An erased or never written cell holds 0 and is returned as a space, so this cannot tell it
  // from a written blank. Tests that care look at the colours or at the recorded bytes as well.
  char32_t glyph(int row, int column) const {
    const char32_t c = cell(row, column).chars[0];
    return c == 0 ? U' ' : c;
  }
  std::u32string text(int row, int column, int length) const {
    std::u32string out;
    for (int at = column; at < column + length; ++at) out += glyph(row, at);
    return out;
  }
  CursorPosition cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row + 1, pos.col + 1};
  }
  bool cursorVisible() const { return cursorVisible_; }
  int bells() const { return bells_; }
  /// Takes what the terminal sent back (its answers to requests).
  std::string takeAnswers() { return std::exchange(answers_, {}); }

 private:
  // Appends, since libvterm may hand over one answer in several pieces; they gather here until
  // takeAnswers() empties the string.
  static void onOutput(const char* s, size_t len, void* self) {
    static_cast<VirtualTerminal*>(self)->answers_.append(s, len);
  }
  static int onTermProp(VTermProp prop, VTermValue* value, void* self) {
    if (prop == VTERM_PROP_CURSORVISIBLE) {
      static_cast<VirtualTerminal*>(self)->cursorVisible_ = value->boolean != 0;
    }
    // Nonzero tells libvterm that the change is accepted; with 0 it would not store the new value
    // of the property.
    return 1;
  }
  static int onBell(void* self) {
    ++static_cast<VirtualTerminal*>(self)->bells_;
    return 1;
  }

  // Owned and freed by the destructor. screen_ belongs to it and is not freed separately.
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  bool cursorVisible_ = true;
  int bells_ = 0;
  std::string answers_;
};

// The display, writing into the emulated terminal and recording each write.
// Its cursor query reads the terminal's answer the way the POSIX side does.
class Harness : public TerminalWriter {
 public:
  // The display receives a reference to this object while it is still being built, and the members
  // declared after the display are not yet initialised then. The query may therefore run only once
  // construction is complete.
  Harness(int columns, int rows, bool utf8 = true)
      : terminal(columns, rows, utf8),
        display(*this, columns, rows, utf8 ? GlyphTable::utf8() : GlyphTable(asciiOnly),
                [this] { return answerQuery(); }) {}

  /// The character set of the C locale.
  static bool asciiOnly(std::string& out, char32_t character) {
    if (character >= 0x80) return false;
    out += static_cast<char>(character);
    return true;
  }

  // Keeps each call as its own entry, so that writes.size() counts the writes, and feeds the
  // terminal at once, so that its answer to a request is waiting when the query runs.
  void write(std::string_view bytes) override {
    writes.emplace_back(bytes);
    terminal.feed(bytes);
  }

  void put(int row, int column, std::string_view text, std::uint8_t attribute) {
    // The length goes along with the pointer, so a zero byte inside the text is drawn like the
    // others and does not end it.
    display.putText(row, column, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                    attribute);
  }

  VirtualTerminal terminal;
  std::vector<std::string> writes;
  // Declared after terminal and writes, and so destroyed before them: a write from the display
  // would find both alive at either end of its life.
  AnsiDisplay display;
  bool terminalAnswers = true;
  int queries = 0;
  bool requestSentBeforeQuery = false;

 private:
  // Plays the part of reading the reply to ESC [6n, the request for the cursor position. The
  // request has to be the end of the latest write. The reply ESC [10;12R gives row 10, column 12;
  // an empty or incomplete one gives nullopt.
  std::optional<CursorPosition> answerQuery() {
    ++queries;
    requestSentBeforeQuery = !writes.empty() && writes.back().ends_with("\x1b[6n");
    // Taken even when terminalAnswers is false, so that an unused reply cannot be mistaken for the
    // answer to a later query.
    const std::string answer = terminal.takeAnswers();
    CursorPosition position;
    if (!terminalAnswers ||
        std::sscanf(answer.c_str(), "\x1b[%d;%dR", &position.row, &position.column) != 2) {
      return std::nullopt;
    }
    return position;
  }
};

// Widens byte by byte, which is right for ASCII only; a byte from 0x80 up would not become its
// character.
std::u32string u32(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

std::string label(int row) { return "row " + std::to_string(row); }

// libvterm's palette index for PC colour k (SGR 30 + index, or 90 + index - 8).
int paletteIndex(int pcColour) {
  // PC colours have blue in bit 0 and red in bit 2, the SGR order has them the other way round, so
  // the table swaps these two bits. Bit 3, the bright one, is carried over: 14 gives kOrder[6] + 8
  // = 11.
  constexpr int kOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kOrder[pcColour & 7] + (pcColour & 8);
}

bool defaultForeground(const VTermScreenCell& cell) { return VTERM_COLOR_IS_DEFAULT_FG(&cell.fg); }
bool defaultBackground(const VTermScreenCell& cell) { return VTERM_COLOR_IS_DEFAULT_BG(&cell.bg); }

// Splits the attribute into foreground (bits 0-3), background (bits 4-6) and blink (bit 7): 0x9E
// expects index 11 on index 4, blinking. A failed ASSERT leaves only this function, so the calling
// test goes on with its next cell.
void expectColours(const VTermScreenCell& cell, int attribute, const std::string& where) {
  ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg)) << where;
  ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.bg)) << where;
  // A colour left to the terminal's default would not do, even if it looked the same: the display
  // has to have set both.
  EXPECT_FALSE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) << where;
  EXPECT_FALSE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) << where;
  EXPECT_EQ(cell.fg.indexed.idx, paletteIndex(attribute & 0x0F)) << where;
  EXPECT_EQ(cell.bg.indexed.idx, paletteIndex((attribute >> 4) & 0x07)) << where;
  EXPECT_EQ(cell.attrs.blink, (attribute >> 7) & 1) << where;
  // Bright colours must arrive as palette entries 8 to 15 and not as bold.
  EXPECT_EQ(cell.attrs.bold, 0u) << where;
}

// The printed text of terminal output: everything but the CSI sequences.
std::string withoutControlSequences(std::string_view output) {
  std::string text;
  for (std::size_t i = 0; i < output.size(); ++i) {
    // Single control characters such as the bell are kept as text; only sequences that start with
    // ESC are dropped.
    if (output[i] != '\x1b') {
      text += output[i];
      continue;
    }
    EXPECT_EQ(output.substr(i + 1, 1), "[") << "only CSI sequences expected";
    // Steps over ESC and the bracket; the loop below then stops on the final byte (0x40 to 0x7E),
    // which the for loop's own step passes. From ESC [0;35;40mA only the A remains.
    i += 2;
    while (i < output.size() && (output[i] < 0x40 || output[i] > 0x7E)) ++i;
  }
  return text;
}

TEST(AnsiDisplayTest, BeginClearsOnlyATerminalOfAnotherSize) {
  const struct {
    int columns, rows, width, height;
    bool cleared;
  } cases[] = {
      {80, 25, 80, 25, false}, {80, 50, 80, 50, false}, {40, 25, 40, 25, false},
      {80, 24, 80, 25, true},  {100, 30, 80, 25, true}, {60, 25, 40, 25, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    Harness h(c.columns, c.rows);
    // Leaves marks at the corner and further in, along with a background colour, to show whether
    // begin() cleared the screen.
    h.terminal.feed("\x1b[44mold\x1b[10;3Hold");
    h.display.begin(c.width, c.height);
    h.display.flush();
    EXPECT_EQ(h.terminal.text(1, 1, 3), c.cleared ? U"   " : U"old");
    EXPECT_EQ(h.terminal.text(10, 3, 3), c.cleared ? U"   " : U"old");
    EXPECT_FALSE(h.terminal.cursorVisible());
    EXPECT_EQ(h.writes.size(), 1u);
  }
}

// Drawn from 255 down to 0, so that a blink or a bright colour left over from
// the attribute before would show.
TEST(AnsiDisplayTest, EveryAttributeBecomesItsColoursAndBlink) {
  Harness h(80, 25);
  h.display.begin(80, 25);
  for (int attribute = 255; attribute >= 0; --attribute) {
    // Sixty-four attributes to a row over rows 1 to 4: 255 stands at row 4, column 64.
    h.put(1 + attribute / 64, 1 + attribute % 64, "X", static_cast<std::uint8_t>(attribute));
  }
  h.display.flush();
  for (int attribute = 0; attribute < 256; ++attribute) {
    const VTermScreenCell cell = h.terminal.cell(1 + attribute / 64, 1 + attribute % 64);
    EXPECT_EQ(cell.chars[0], U'X');
    expectColours(cell, attribute, "attribute " + std::to_string(attribute));
  }
}

TEST(AnsiDisplayTest, GlyphsGoOutAsTheirCp437CharactersInUtf8) {
  std::string bytes;
  // Bytes 1 to 31, then 127, then 128 to 255 make 31 + 1 + 128 = 160, exactly two full rows.
  // Printable ASCII is left out, and byte 0 has row 3 to itself.
  for (int b = 1; b < 32; ++b) bytes += static_cast<char>(b);
  bytes += '\x7F';
  for (int b = 128; b < 256; ++b) bytes += static_cast<char>(b);
  ASSERT_EQ(bytes.size(), 160u);

  Harness h(80, 25);
  h.display.begin(80, 25);
  h.put(1, 1, std::string_view(bytes).substr(0, 80), 0x07);
  h.put(2, 1, std::string_view(bytes).substr(80), 0x07);
  // The explicit length is needed: built from the literal alone, the view would end at the zero
  // byte and be empty.
  h.put(3, 1, std::string_view("\0A", 2), 0x07);
  h.display.flush();

  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int row = 1 + static_cast<int>(i) / 80;
    const int column = 1 + static_cast<int>(i) % 80;
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    const VTermScreenCell cell = h.terminal.cell(row, column);
    EXPECT_EQ(cell.chars[0], cp437ToUnicode(byte)) << "byte " << int{byte};
    // One code point of width one for each byte; a combining or double-width character would shift
    // the columns after it.
    EXPECT_EQ(cell.chars[1], 0u) << "byte " << int{byte};
    EXPECT_EQ(cell.width, 1) << "byte " << int{byte};
  }
  EXPECT_EQ(h.terminal.glyph(1, 1), U'\u263A');
  // Thirty-two bytes come before 128, so byte 205 has index 109, which is row 2, column 30.
  EXPECT_EQ(h.terminal.glyph(2, 205 - 128 - 80 + 32 + 1), U'\u2550');
  EXPECT_EQ(h.terminal.text(3, 1, 2), U" A");
}

TEST(AnsiDisplayTest, OutsideUtf8NoByteGoesOutAsAControl) {
  Harness h(80, 25, /*utf8=*/false);
  h.display.begin(80, 25);
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (int part = 0; part < 4; ++part) {
    // Byte b goes to row 1 + b / 64, column 1 + b % 64. Drawing them in ascending order is what
    // lets text[b] below be read as the output for byte b.
    h.put(1 + part, 1, std::string_view(all).substr(part * 64, 64), 0x07);
  }
  h.display.bell();
  h.display.flush();

  ASSERT_EQ(h.writes.size(), 1u);
  const std::string text = withoutControlSequences(h.writes[0]);
  ASSERT_EQ(text.size(), 257u);  // one byte for each, and the bell
  for (int b = 0; b < 256; ++b) {
    const auto shown = static_cast<unsigned char>(text[b]);
    EXPECT_TRUE(shown >= 0x20 && shown < 0x7F) << "byte " << b;
  }
  EXPECT_EQ(text.back(), '\a');
  // Byte 0 is a blank, while 1 to 3 have no ASCII form and become question marks.
  EXPECT_EQ(h.terminal.text(1, 1, 4), U" ???");
  EXPECT_EQ(h.terminal.text(1, 32, 3), U"? !");
  EXPECT_EQ(h.terminal.text(2, 63, 3), U"~? ");  // 126, the house (127), then nothing
  // The rule line and the box corners by their stand-ins.
  EXPECT_EQ(h.terminal.text(4, 205 - 192 + 1, 1), U"=");
  EXPECT_EQ(h.terminal.text(4, 201 - 192 + 1, 1), U"+");
  EXPECT_EQ(h.terminal.text(3, 179 - 128 + 1, 1), U"|");
}

TEST(AnsiDisplayTest, BlankRowsCarryTheFullAttribute) {
  Harness h(80, 25);
  h.terminal.feed("\x1b[33;41m");
  // Fills all 2000 cells with a glyph and colours that no expectation below shares, so a cell that
  // blankRows() missed would show. The last character only leaves a wrap pending, so nothing
  // scrolls.
  for (int row = 1; row <= 25; ++row) h.terminal.feed(std::string(80, '#'));
  h.display.begin(80, 25);  // the terminal fits: nothing cleared
  h.display.blankRows(1, 25, 0x07);
  h.display.blankRows(3, 4, 0x9E);
  h.display.flush();
  // Written blanks: an erase would leave the cells without the foreground
  // on many terminals.
  ASSERT_EQ(h.writes.size(), 1u);
  // The 25 rows plus rows 3 and 4 a second time make 27 rows of 80 blanks.
  EXPECT_EQ(withoutControlSequences(h.writes[0]), std::string(80 * 27, ' '));
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const std::string where = std::to_string(row) + "," + std::to_string(column);
      EXPECT_EQ(h.terminal.glyph(row, column), U' ') << where;
      expectColours(h.terminal.cell(row, column), row == 3 || row == 4 ? 0x9E : 0x07, where);
    }
  }
}

// The grid stands at the top left; what lies beyond it, or beyond the
// terminal, is not drawn and does not wrap.
TEST(AnsiDisplayTest, OnlyCellsOfBothGridAndTerminalAreDrawn) {
  {
    SCOPED_TRACE("24 rows, H = 25");
    Harness h(80, 24);
    h.display.begin(80, 25);
    for (int row = 1; row <= 24; ++row) h.put(row, 1, label(row), 0x07);
    // Row 25 does not exist on this terminal. Were it moved up to the last row, it would overwrite
    // "row 24", which is checked below.
    h.put(25, 1, "key line", 0x07);
    // Six columns remain from 75 on, so "6789" has to be dropped; wrapped, it would damage the
    // start of row 3.
    h.put(2, 75, "0123456789", 0x07);
    h.display.flush();
    EXPECT_EQ(h.terminal.text(1, 1, 5), U"row 1");
    EXPECT_EQ(h.terminal.text(24, 1, 8), U"row 24  ");
    EXPECT_EQ(h.terminal.text(2, 75, 6), U"012345");
    EXPECT_EQ(h.terminal.text(3, 1, 6), U"row 3 ");
  }
  {
    SCOPED_TRACE("100 columns, W = 80");
    Harness h(100, 30);
    h.display.begin(80, 25);
    h.display.blankRows(1, 25, 0x17);
    // Only columns 78 to 80 belong to the grid. Column 81 exists on the terminal but must stay as
    // it was.
    h.put(1, 78, "abcdef", 0x17);
    h.display.flush();
    EXPECT_EQ(h.terminal.text(1, 78, 4), U"abc ");
    for (int row = 1; row <= 25; ++row) {
      expectColours(h.terminal.cell(row, 80), 0x17, "row " + std::to_string(row));
      EXPECT_TRUE(defaultBackground(h.terminal.cell(row, 81)));
    }
    EXPECT_TRUE(defaultBackground(h.terminal.cell(26, 1)));
  }
}

TEST(AnsiDisplayTest, ScrollMovesTheViewportAndKeepsTheKeyLine) {
  const struct {
    int columns, rows, width, height;
  } cases[] = {
      {80, 25, 80, 25}, {80, 43, 80, 43}, {40, 25, 40, 25}, {100, 30, 80, 25}, {80, 24, 80, 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    Harness h(c.columns, c.rows);
    h.display.begin(c.width, c.height);
    for (int row = 1; row < c.height; ++row) h.put(row, 1, label(row), 0x07);
    h.put(c.height, 1, "keys", 0x07);
    h.display.flush();
    for (int row = c.height + 1; row <= c.rows; ++row) {
      // Written straight to the terminal between a save (ESC 7) and a restore (ESC 8), so that the
      // cursor and colours the display left are unchanged. The literal is split after \x1b because
      // the hex escape would otherwise take in the digit 7.
      h.terminal.feed(
          "\x1b"
          "7\x1b[" +
          std::to_string(row) +
          ";1Hbelow\x1b"
          "8");
    }

    h.display.scrollViewport(0x1E);
    h.display.flush();

    // The viewport is the grid without its last row, cut to the terminal: 24 for 25 rows, and also
    // 24 on the 24-row terminal, where the key line has no row of its own.
    const int bottom = std::min(c.height - 1, c.rows);
    for (int row = 1; row < bottom; ++row) {
      // The two added spaces bring the shortest label, such as "row 2", to the seven columns
      // compared, which also shows that nothing of a longer label is left behind it.
      EXPECT_EQ(h.terminal.text(row, 1, 7), u32((label(row + 1) + "  ").substr(0, 7)));
    }
    for (int column = 1; column <= c.width; ++column) {
      EXPECT_EQ(h.terminal.glyph(bottom, column), U' ');
      expectColours(h.terminal.cell(bottom, column), 0x1E, "column " + std::to_string(column));
    }
    if (c.height <= c.rows) {
      EXPECT_EQ(h.terminal.text(c.height, 1, 5), U"keys ");
    }
    // Rows under the grid must stay put, so the scroll may not reach past the viewport.
    for (int row = c.height + 1; row <= c.rows; ++row) {
      EXPECT_EQ(h.terminal.text(row, 1, 5), U"below");
    }
  }
}

TEST(AnsiDisplayTest, NothingGoesOutBeforeFlushAndEachFlushIsOneWrite) {
  Harness h(80, 25);
  h.display.begin(80, 25);
  h.display.blankRows(1, 25, 0x07);
  h.put(1, 1, "hello", 0x05);
  h.display.scrollViewport(0x07);
  h.display.placeCursor(3, 4);
  h.display.bell();
  EXPECT_TRUE(h.writes.empty());
  EXPECT_EQ(h.terminal.bells(), 0);

  h.display.flush();
  EXPECT_EQ(h.writes.size(), 1u);
  EXPECT_EQ(h.terminal.bells(), 1);
  EXPECT_EQ(h.terminal.cursor().row, 3);
  EXPECT_EQ(h.terminal.cursor().column, 4);

  h.display.flush();
  // The cursor is already at this place, so asking for it again must not produce output.
  h.display.placeCursor(3, 4);
  h.display.flush();
  EXPECT_EQ(h.writes.size(), 1u) << "nothing new to send";

  h.put(2, 1, "more", 0x07);
  h.put(2, 10, "text", 0x02);
  h.display.flush();
  EXPECT_EQ(h.writes.size(), 2u);
  // Columns 5 to 9 lie between the two texts and stay blank.
  EXPECT_EQ(h.terminal.text(2, 1, 13), U"more     text");
}

// Column width + 1 is where the cursor stands after a full row. It is shown on the grid's last
// column, even on a wider terminal (81 becomes 80 of 100), and a row below the terminal is shown
// on its last row.
TEST(AnsiDisplayTest, PlacedCursorStandsOnTheTerminal) {
  const struct {
    int columns, rows, width, height, row, column, terminalRow, terminalColumn;
  } cases[] = {
      {80, 25, 80, 25, 5, 10, 5, 10},   {80, 25, 80, 25, 25, 1, 25, 1},
      {80, 25, 80, 25, 5, 81, 5, 80},   {100, 30, 80, 25, 5, 81, 5, 80},
      {80, 24, 80, 25, 25, 81, 24, 80}, {40, 25, 40, 25, 1, 41, 1, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column) + " on " +
                 std::to_string(c.columns) + "x" + std::to_string(c.rows));
    Harness h(c.columns, c.rows);
    h.display.begin(c.width, c.height);
    h.display.placeCursor(c.row, c.column);
    h.display.flush();
    EXPECT_EQ(h.terminal.cursor().row, c.terminalRow);
    EXPECT_EQ(h.terminal.cursor().column, c.terminalColumn);
    EXPECT_FALSE(h.terminal.cursorVisible());
  }
}

// After a write into the last column the terminal holds a deferred wrap; the
// next byte written at the cursor (the error report's) would land on the next
// row unless the flush positions the cursor explicitly.
TEST(AnsiDisplayTest, FlushCancelsTheTerminalsDeferredWrap) {
  Harness h(80, 25);
  h.display.begin(80, 25);
  h.put(1, 1, std::string(80, 'a'), 0x07);
  h.display.placeCursor(1, 81);
  h.display.flush();
  h.terminal.feed("X");
  EXPECT_EQ(h.terminal.glyph(1, 80), U'X');
  EXPECT_EQ(h.terminal.glyph(2, 1), U' ');
}

TEST(AnsiDisplayTest, HandOverWithdrawsColoursAndScrollRegion) {
  Harness h(80, 25);
  h.display.begin(80, 25);
  // A blinking, coloured attribute, so that anything left set after the hand-over would show in
  // the Z written below.
  for (int row = 1; row <= 24; ++row) h.put(row, 1, label(row), 0x9E);
  h.put(25, 1, "keys", 0x07);
  h.display.flush();
  const std::size_t writesBefore = h.writes.size();

  h.display.handOver(5, 81);
  EXPECT_EQ(h.writes.size(), writesBefore + 1);
  EXPECT_TRUE(h.terminal.cursorVisible());
  EXPECT_EQ(h.terminal.cursor().row, 5);
  EXPECT_EQ(h.terminal.cursor().column, 80);

  h.terminal.feed("Z");  // the other program's output
  const VTermScreenCell cell = h.terminal.cell(5, 80);
  EXPECT_EQ(cell.chars[0], U'Z');
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
  EXPECT_EQ(cell.attrs.blink, 0u);

  // A line feed on row 25 moves the key line up only if no scroll region ending above it is still
  // in force.
  h.terminal.feed("\x1b[25;1H\n");  // scrolls the whole terminal now
  EXPECT_EQ(h.terminal.text(24, 1, 4), U"keys");
}

TEST(AnsiDisplayTest, TakeBackReportsTheCursorAndRetakesTheTerminal) {
  Harness h(80, 25);
  h.display.begin(80, 25);
  h.put(3, 3, "a", 0x07);
  h.put(25, 1, "keys", 0x07);
  h.display.placeCursor(3, 4);
  h.display.flush();
  h.display.handOver(3, 4);
  // Leaves red and blink switched on and the cursor after the five letters from column 5, hence
  // column 10 in the answer.
  h.terminal.feed("\x1b[31;5m\x1b[10;5Hhello");  // the other program

  const std::optional<CursorPosition> answer = h.display.takeBack();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->row, 10);
  EXPECT_EQ(answer->column, 10);
  EXPECT_EQ(h.queries, 1);
  EXPECT_TRUE(h.requestSentBeforeQuery);
  EXPECT_FALSE(h.terminal.cursorVisible());

  // Cursor and colours are the other program's now: the next drawing
  // positions and colours explicitly.
  h.put(3, 4, "b", 0x07);
  // Moves "b" from row 3 to 2 and "hello" from 10 to 9, while the key line stays on row 25: the
  // scroll region has to be in force again after takeBack().
  h.display.scrollViewport(0x07);
  h.display.placeCursor(24, 1);
  h.display.flush();
  EXPECT_EQ(h.terminal.glyph(2, 4), U'b');
  expectColours(h.terminal.cell(2, 4), 0x07, "b");
  EXPECT_EQ(h.terminal.text(9, 5, 6), U"hello ");
  EXPECT_EQ(h.terminal.text(25, 1, 4), U"keys");
  EXPECT_FALSE(h.terminal.cursorVisible());
}

TEST(AnsiDisplayTest, TakeBackWithoutAnAnswer) {
  Harness h(80, 25);
  // The request still goes out, but the query reports no position; the cursor must be hidden again
  // all the same.
  h.terminalAnswers = false;
  h.display.begin(80, 25);
  h.display.flush();
  h.display.handOver(1, 1);
  EXPECT_FALSE(h.display.takeBack().has_value());
  EXPECT_TRUE(h.requestSentBeforeQuery);
  EXPECT_FALSE(h.terminal.cursorVisible());
}

TEST(AnsiDisplayTest, RestoreLeavesTheShellADefaultTerminal) {
  Harness h(80, 25);
  h.display.begin(80, 25);
  h.put(25, 1, "keys", 0x9E);
  h.display.placeCursor(2, 2);
  h.put(1, 1, "x", 0x9E);  // still pending: restore sends it first

  // The position lies outside the terminal and is brought to its last cell, row 25, column 80. The
  // single write also holds everything queued since begin().
  h.display.restore(30, 90);
  EXPECT_EQ(h.writes.size(), 1u);
  EXPECT_EQ(h.terminal.glyph(1, 1), U'x');
  EXPECT_TRUE(h.terminal.cursorVisible());
  EXPECT_EQ(h.terminal.cursor().row, 25);
  EXPECT_EQ(h.terminal.cursor().column, 80);

  h.terminal.feed("Z");
  EXPECT_TRUE(defaultForeground(h.terminal.cell(25, 80)));
  EXPECT_EQ(h.terminal.cell(25, 80).attrs.blink, 0u);
  h.terminal.feed("\r\n");
  EXPECT_EQ(h.terminal.text(24, 1, 4), U"keys");
}

// The colours as the terminal has them: sixteen as SGR 30-37 and 90-97, eight
// with the bright ones as bold, none without any colour SGR (blink stays).
TEST(AnsiDisplayTest, ColoursAsTheTerminalHasThem) {
  // Keeps the raw bytes, because this test compares the exact sequences and not their effect on a
  // terminal.
  struct Recorder : TerminalWriter {
    std::string bytes;
    void write(std::string_view more) override { bytes += more; }
  };
  // 0x1D is foreground 13 on background 1. Colour 13 is 8 + 5, SGR index 5, so 95 with sixteen
  // colours and 1;35 with eight; background 1 has index 4, so 44. Each sequence starts with 0,
  // which drops whatever was set before.
  const struct {
    TerminalColours colours;
    std::uint8_t attribute;
    std::string sgr;
  } cases[] = {
      {TerminalColours::sixteen, 0x05, "\x1b[0;35;40m"},
      {TerminalColours::sixteen, 0x1D, "\x1b[0;95;44m"},
      {TerminalColours::eight, 0x05, "\x1b[0;35;40m"},
      {TerminalColours::eight, 0x1D, "\x1b[0;1;35;44m"},
      {TerminalColours::eight, 0x8F, "\x1b[0;1;37;40;5m"},
      {TerminalColours::none, 0x1D, "\x1b[0m"},
      {TerminalColours::none, 0x87, "\x1b[0;5m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.attribute));
    Recorder terminal;
    // Without begin() the output holds nothing but the text, its colours and the cursor moves. The
    // query is left empty, as takeBack() is not called here.
    AnsiDisplay display(terminal, 80, 25, GlyphTable::utf8(), {}, c.colours);
    const std::uint8_t text[] = {'A'};
    display.putText(1, 1, text, c.attribute);
    display.flush();
    EXPECT_EQ(terminal.bytes, "\x1b[1;1H" + c.sgr + "A\x1b[1;1H");
  }
}

// Behind a pipe the terminal is cleared and then left as the user has it:
// blank cells in the given colours, then colours off and the cursor, still
// shown, at the top left; no scroll region.
TEST(AnsiDisplayTest, ClearAndLeaveLeavesNothingOfKelvomaBehind) {
  Harness harness(100, 30);
  harness.terminal.feed("old text");
  harness.display.clearAndLeave(80, 25, 0x07);
  EXPECT_EQ(harness.terminal.text(1, 1, 8), U"        ");
  EXPECT_EQ(harness.terminal.cursor().row, 1);
  EXPECT_EQ(harness.terminal.cursor().column, 1);
  EXPECT_TRUE(harness.terminal.cursorVisible());
  ASSERT_EQ(harness.writes.size(), 1u);
  EXPECT_TRUE(harness.writes[0].ends_with("\x1b[0m\x1b[1;1H")) << harness.writes[0];
  // ESC [?25l would hide the cursor.
  EXPECT_EQ(harness.writes[0].find("\x1b[?25l"), std::string::npos);
  // The letter r ends the sequence that sets a scroll region, and the blanks printed here contain
  // none, so a search for the letter is enough.
  EXPECT_EQ(harness.writes[0].find('r'), std::string::npos);
}

}  // namespace
}  // namespace kelvoma::platform
