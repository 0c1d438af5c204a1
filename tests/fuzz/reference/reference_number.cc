#include "reference/reference_number.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kelvoma::reference {
namespace {

constexpr int kOverflow = 6;
constexpr int kTypeMismatch = 13;

bool passedOver(char c) { return c == '\t' || c == '\n'; }
bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

/// The value of `c` as a digit of `base` (8 or 16), -1 when it is none.
int digitIn(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

NumberResult fail(int error) { return NumberResult{error, 0}; }

/// &H, &O or & and the digits after it; `at` is just after the '&'.
NumberResult basedNumber(std::string_view text, std::size_t at) {
  int base = 8;
  if (at < text.size() && (text[at] == 'H' || text[at] == 'h')) {
    base = 16;
    ++at;
  } else if (at < text.size() && (text[at] == 'O' || text[at] == 'o')) {
    ++at;
  }
  std::uint64_t magnitude = 0;
  bool beyond32Bits = false;
  while (at < text.size() && digitIn(text[at], base) >= 0) {
    magnitude = magnitude * base + digitIn(text[at], base);
    if (magnitude > 0xFFFFFFFFu) {
      beyond32Bits = true;
      magnitude = 0xFFFFFFFFu;
    }
    ++at;
  }
  if (beyond32Bits) return fail(kOverflow);
  const auto unsignedValue = static_cast<long>(magnitude);  // below 2^32 here
  long value;
  if (magnitude <= 0xFFFF)
    value = magnitude >= 0x8000 ? unsignedValue - 0x10000 : unsignedValue;
  else
    value = magnitude >= 0x80000000u ? unsignedValue - 0x100000000L : unsignedValue;
  // The mark follows the digits directly.
  if (at < text.size() && text[at] == '%' && (value < -32768 || value > 32767))
    return fail(kTypeMismatch);
  return NumberResult{0, static_cast<float>(value)};
}

NumberResult decimalNumber(std::string_view text) {
  std::size_t at = 0;
  // The next character after tabs and LFs, or -1 at the end of the text.
  auto peek = [&]() -> int {
    while (at < text.size() && passedOver(text[at])) ++at;
    return at < text.size() ? static_cast<unsigned char>(text[at]) : -1;
  };

  bool negative = false;
  int c = peek();
  if (c == '+' || c == '-') {
    negative = c == '-';
    ++at;
  }

  // The significant digits (at most eighteen, no leading zeros) and the
  // power of ten they are to be multiplied by.
  std::string significant;
  long long power = 0;
  bool point = false;
  for (c = peek();; c = peek()) {
    if (c == '.' && !point) {
      point = true;
    } else if (c >= 0 && isDecimalDigit(static_cast<char>(c))) {
      if (significant.empty() && c == '0') {
        if (point) --power;
      } else if (significant.size() < 18) {
        significant += static_cast<char>(c);
        if (point) --power;
      } else if (!point) {
        ++power;
      }
    } else {
      break;
    }
    ++at;
  }

  bool exponentWritten = false;
  if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    exponentWritten = true;
    ++at;
    bool negativeExponent = false;
    c = peek();
    if (c == '+' || c == '-') {
      negativeExponent = c == '-';
      ++at;
    }
    long long exponent = 0;
    for (c = peek(); c >= 0 && isDecimalDigit(static_cast<char>(c)); c = peek()) {
      // Past a billion the outcome is settled: overflow or zero.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (c - '0');
      ++at;
    }
    power += negativeExponent ? -exponent : exponent;
  }
  int mark = peek();

  double value = 0;
  if (!significant.empty()) {
    // Eighteen digits times a power beyond +-10,000 is far outside a double
    // either way.
    if (power > 10'000) power = 10'000;
    if (power < -10'000) power = -10'000;
    std::string written = significant + "e" + std::to_string(power);
    value = std::strtod(written.c_str(), nullptr);  // rounded to the nearest double
  }
  if (std::isinf(value)) return fail(kOverflow);
  if (negative) value = -value;
  float single = static_cast<float>(value);  // rounded to the nearest Single
  if (std::isinf(single)) return fail(kOverflow);

  bool whole = !point && !exponentWritten;
  if (mark == '%' && !(whole && value >= -32768 && value <= 32767)) return fail(kTypeMismatch);
  if (mark == '&' && !(whole && value >= -2147483648.0 && value <= 2147483647.0))
    return fail(kTypeMismatch);
  return NumberResult{0, single};
}

}  // namespace

NumberResult parseNumber(std::string_view field) {
  std::size_t at = 0;
  while (at < field.size() && passedOver(field[at])) ++at;
  if (at < field.size() && field[at] == '&') return basedNumber(field, at + 1);
  return decimalNumber(field);
}

std::uint64_t outcomeOfValue(float value) {
  if (value == 0) return 0;
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

std::uint64_t outcomeOfError(int error) { return 0x100000000ull + static_cast<unsigned>(error); }

std::uint64_t outcomeCode(const NumberResult& result) {
  return result.error != 0 ? outcomeOfError(result.error) : outcomeOfValue(result.value);
}

std::string describeOutcome(std::uint64_t code) {
  if (code >= 0x100000000ull) return "error " + std::to_string(code - 0x100000000ull);
  auto bits = static_cast<std::uint32_t>(code);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  char text[64];
  std::snprintf(text, sizeof text, "%.9g (bits 0x%08X)", static_cast<double>(value), bits);
  return text;
}

}  // namespace kelvoma::reference
