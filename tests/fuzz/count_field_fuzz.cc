// Any bytes as the count field's text: the result is a finite number or one of
// the count's errors (6 "Overflow", 13 "Type mismatch"); the reader, fed the
// same text as the start of a list file (one byte per read or in one block),
// comes to the same result; and plain whole numbers and &H numbers have the
// value they are written with. The number and the count the reader takes
// from the same bytes as a whole list file are what the reference models
// (reference/) give.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "picker/count_field.h"
#include "picker/list_channel.h"
#include "reference/compare.h"
#include "runtime/errors.h"
#include "support/fake_platform.h"

namespace {

using kelvoma::EndOfRun;

using kelvoma::fuzz::check;

/// The value's bits (zero of either sign as +0), or 0x100000000 + the error.
std::uint64_t outcome(float value) {
  check(std::isfinite(value), "the count is a finite number");
  if (value == 0) return 0;
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

std::uint64_t fromField(std::string_view field) {
  try {
    return outcome(kelvoma::numberFromField(field));
  } catch (const EndOfRun& end) {
    check(end.kind == EndOfRun::Kind::error && (end.error == 6 || end.error == 13),
          "the number rules raise 6 or 13 only");
    return 0x100000000ull + end.error;
  }
}

std::uint64_t fromReader(const std::string& list, std::size_t blockSize) {
  kelvoma::testing::FakeFiles files;
  files.contents["kelvoma.cfg"] = list;
  files.blockSize = blockSize;
  kelvoma::ListChannelTable channels(files);
  channels.openForInput("kelvoma.cfg", 1);
  try {
    return outcome(kelvoma::readCountField(channels.channel(1)));
  } catch (const EndOfRun& end) {
    return 0x100000000ull + end.error;
  }
}

bool allOf(std::string_view text, bool (*test)(char)) {
  if (text.empty()) return false;
  for (char c : text)
    if (!test(c)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string field(reinterpret_cast<const char*>(data), size);
  std::uint64_t direct = fromField(field);
  kelvoma::reference::requireSameNumber(field, direct);
  kelvoma::reference::requireSameCount(field, fromReader(field, 1 << 16));

  // A text the reader takes as one whole field: no terminator, NUL or end mark in it,
  // and something other than blanks so that there is a field at all.
  if (field.find_first_of(std::string(" ,\r\x1a\0", 5)) == std::string::npos && !field.empty()) {
    std::string list = field + "\r\nA \r\nD\r\n";
    check(fromReader(list, 1 << 16) == direct, "the reader gives the field's number");
    check(fromReader(list, 1) == direct, "one byte per read gives the field's number");
  }

  // Whole numbers of up to 15 digits, with or without a sign.
  std::string_view digits = field;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.size() <= 15 && allOf(digits, [](char c) { return c >= '0' && c <= '9'; })) {
    double whole = static_cast<double>(std::strtoll(std::string(digits).c_str(), nullptr, 10));
    check(direct == outcome(static_cast<float>(negative ? -whole : whole)),
          "a whole number has its written value");
  }
  // &H with one to four hexadecimal digits: a signed 16-bit number.
  if (field.size() >= 3 && field.size() <= 6 && field[0] == '&' &&
      (field[1] == 'H' || field[1] == 'h') && allOf(std::string_view(field).substr(2), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      })) {
    long magnitude = std::strtol(field.c_str() + 2, nullptr, 16);
    check(direct == outcome(static_cast<float>(static_cast<std::int16_t>(magnitude))),
          "&H numbers of 16 bits are signed");
  }
  return 0;
}
