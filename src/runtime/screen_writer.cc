#include "runtime/screen_writer.h"

namespace kelvoma {
namespace {

constexpr std::uint8_t kBlank = ' ';

}  // namespace

void ScreenWriter::write(std::string_view text) {
  for (char c : text) byte(static_cast<std::uint8_t>(c));
  placeDisplayCursor();
}

void ScreenWriter::newLine() {
  nextRow();
  placeDisplayCursor();
  echo_.write("\r\n");
}

void ScreenWriter::blankAll() {
  grid_.blankRows(1, layout_.height, attribute_);
  display_.blankRows(1, layout_.height, attribute_);
  row_ = 1;
  column_ = 1;
}

void ScreenWriter::stepRow() {
  column_ = 1;
  if (row_ == layout_.height)
    row_ = layout_.height - 1;
  else if (row_ < layout_.height - 1)
    ++row_;
}

void ScreenWriter::moveTo(int row, int column) {
  row_ = std::clamp(row, 1, layout_.height);
  column_ = std::clamp(column, 1, layout_.width);
  placeDisplayCursor();
}

void ScreenWriter::nextRow() {
  column_ = 1;
  if (row_ >= layout_.height - 1) {
    grid_.scrollUp(layout_.height - 1, attribute_);
    display_.scrollViewport(attribute_);
    row_ = layout_.height - 1;
  } else {
    ++row_;
  }
}

void ScreenWriter::printable(std::uint8_t byte) {
  if (column_ == layout_.width + 1) nextRow();  // the pending wrap
  grid_.at(row_, column_) = {byte, attribute_};
  display_.putText(row_, column_, {&byte, 1}, attribute_);
  ++column_;
}

void ScreenWriter::byte(std::uint8_t byte) {
  const int bottom = layout_.height - 1;
  switch (byte) {
    case 7:
      display_.bell();
      break;
    case 9:
      do {
        printable(kBlank);
        echo_.writeByte(kBlank);
      } while ((column_ - 1) % 8 != 0 && column_ != layout_.width + 1);
      break;
    case 10:
    case 13:
      nextRow();
      break;
    case 11:
      row_ = 1;
      column_ = 1;
      break;
    case 12:
      blankAll();
      break;
    case 28:
      if (column_ < layout_.width) {
        ++column_;
      } else if (row_ < bottom) {
        column_ = 1;
        ++row_;
      }
      break;
    case 29:
      if (column_ > layout_.width) {
        column_ = layout_.width;
      } else if (column_ > 1) {
        --column_;
      } else if (row_ > 1) {
        column_ = layout_.width;
        --row_;
      }
      break;
    case 30:
      if (row_ > 1) --row_;
      break;
    case 31:
      if (row_ < bottom) ++row_;
      break;
    default:
      printable(byte);
      break;
  }
  if (byte == 9) {
    echo_.writeByte(9);
  } else if (byte == 13) {
    echo_.write("\r\n");
  } else {
    echo_.writeByte(byte);
  }
}

}  // namespace kelvoma
