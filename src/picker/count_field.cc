#include "picker/count_field.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "picker/list_channel.h"
#include "runtime/errors.h"

namespace kelvoma {
namespace {

constexpr int kNul = 0;
constexpr int kLF = 10;
constexpr int kCR = 13;
constexpr int kBlank = 32;
constexpr int kComma = 44;

constexpr int kSignificantDigits = 18;
constexpr long kExponentClamp = 1'000'000;  // far beyond any double

bool isSkipped(char c) { return c == '\t' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// Walks the field text; in a decimal number tabs and LFs between two
/// characters are passed over.
class FieldCursor {
 public:
  explicit FieldCursor(std::string_view text) : text_(text) {}
  /// The next character after any tabs and LFs, or 0 at the end.
  char peekSkipping() {
    while (at_ < text_.size() && isSkipped(text_[at_])) ++at_;
    return peek();
  }
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  void advance() { ++at_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

/// Checks the type mark `mark` against a whole value; `whole` tells whether
/// the number was written without decimal point or exponent.
void checkTypeMark(char mark, bool whole, double value) {
  if (mark == '%' && !(whole && value >= -32768.0 && value <= 32767.0)) raiseError(kTypeMismatch);
  if (mark == '&' && !(whole && value >= -2147483648.0 && value <= 2147483647.0))
    raiseError(kTypeMismatch);
}

bool isTypeMark(char c) { return c == '!' || c == '#' || c == '%' || c == '&'; }

float toSingle(double value) {
  float single = static_cast<float>(value);
  if (std::isinf(single)) raiseError(kOverflow);
  return single;
}

int digitValue(char c, int base) {
  int value = -1;
  if (isDigit(c))
    value = c - '0';
  else if (c >= 'a' && c <= 'f')
    value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    value = c - 'A' + 10;
  return value < base ? value : -1;
}

float basedNumber(FieldCursor& cursor) {
  cursor.advance();  // the '&'
  int base = 8;
  char letter = cursor.peek();
  if (letter == 'H' || letter == 'h') {
    base = 16;
    cursor.advance();
  } else if (letter == 'O' || letter == 'o') {
    cursor.advance();
  }
  std::uint64_t magnitude = 0;
  for (int digit; (digit = digitValue(cursor.peek(), base)) >= 0; cursor.advance()) {
    magnitude = magnitude * base + digit;
    if (magnitude > 0xFFFFFFFFu) raiseError(kOverflow);
  }
  double value = magnitude <= 0xFFFFu ? static_cast<std::int16_t>(magnitude)
                                      : static_cast<std::int32_t>(magnitude);
  if (isTypeMark(cursor.peek())) checkTypeMark(cursor.peek(), true, value);
  return toSingle(value);
}

float decimalNumber(FieldCursor& cursor) {
  bool negative = false;
  char c = cursor.peekSkipping();
  if (c == '+' || c == '-') {
    negative = c == '-';
    cursor.advance();
  }

  // Up to eighteen significant digits form the mantissa; the decimal
  // exponent takes the rest of the magnitude.
  std::int64_t mantissa = 0;
  int significant = 0;
  long exponent = 0;
  bool sawPoint = false;
  for (c = cursor.peekSkipping();; c = cursor.peekSkipping()) {
    if (c == '.' && !sawPoint) {
      sawPoint = true;
    } else if (isDigit(c)) {
      int digit = c - '0';
      bool counts = mantissa != 0 || digit != 0;
      if (counts && significant >= kSignificantDigits) {
        if (!sawPoint) ++exponent;
      } else {
        mantissa = mantissa * 10 + digit;
        if (counts) ++significant;
        if (sawPoint) --exponent;
      }
    } else {
      break;
    }
    cursor.advance();
  }

  bool sawExponent = false;
  if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    sawExponent = true;
    cursor.advance();
    bool negativeExponent = false;
    c = cursor.peekSkipping();
    if (c == '+' || c == '-') {
      negativeExponent = c == '-';
      cursor.advance();
    }
    long written = 0;
    for (c = cursor.peekSkipping(); isDigit(c); c = cursor.peekSkipping()) {
      if (written < kExponentClamp) written = written * 10 + (c - '0');
      cursor.advance();
    }
    exponent += negativeExponent ? -written : written;
  }

  double value = 0.0;
  if (mantissa != 0) {
    std::string decimal = std::to_string(mantissa) + "e" + std::to_string(exponent);
#if defined(__cpp_lib_to_chars)
    auto [end, failure] = std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
    (void)end;
    const bool outOfRange = failure == std::errc::result_out_of_range;
#else
    // A C++ library without from_chars of a double (libc++ 14): strtod
    // rounds as correctly; the text holds no decimal point for the locale
    // to read otherwise.
    errno = 0;
    value = std::strtod(decimal.c_str(), nullptr);
    const bool outOfRange = errno == ERANGE;
#endif
    if (outOfRange) {
      if (exponent > 0) raiseError(kOverflow);
      value = 0.0;  // far below the smallest single
    }
  }
  if (negative) value = -value;
  float single = toSingle(value);
  if (isTypeMark(c)) checkTypeMark(c, !sawPoint && !sawExponent, value);
  return single;
}

}  // namespace

float numberFromField(std::string_view field) {
  FieldCursor cursor(field);
  if (cursor.peekSkipping() == '&') return basedNumber(cursor);
  return decimalNumber(cursor);
}

float readCountField(ListChannel& channel) {
  int byte = channel.nextByte();
  while (byte == kBlank) byte = channel.nextByte();
  if (byte < 0) raiseError(kInputPastEnd);

  // The field text runs to a comma, a blank, a CR or the end of data.
  Text field;
  bool afterLineFeed = false;
  for (;; byte = channel.nextByte()) {
    if (byte < 0 || byte == kComma || byte == kBlank) break;
    if (byte == kCR) {
      if (!afterLineFeed) break;
      afterLineFeed = false;  // dropped, and the field goes on
      continue;
    }
    afterLineFeed = byte == kLF;
    if (byte == kNul) continue;
    if (field.size() + 1 >= kMaxTextLength) raiseError(kIllegalFunctionCall);
    try {
      field.push_back(static_cast<char>(byte));
    } catch (const std::bad_alloc&) {
      raiseError(kOutOfStringSpace);
    }
  }

  // What ends the field.
  if (byte == kBlank) {
    do byte = channel.nextByte();
    while (byte == kBlank);
    if (byte == kCR) {
      channel.skipLineFeed();
    } else if (byte >= 0 && byte != kComma) {
      channel.putBack();
    }
  } else if (byte == kCR) {
    channel.skipLineFeed();
  }
  return numberFromField(field);
}

}  // namespace kelvoma
