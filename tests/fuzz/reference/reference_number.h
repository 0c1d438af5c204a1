// A plain model of the count field's number rules, written for the tests
// and kept simple: one character at a time, no tables, nothing taken from the
// program. The fuzz targets and the unit tests compare the program's number
// reading with it.
//
// Where the rules leave an order or a limit open, this model takes:
//   - 6 "Overflow" before 13 "Type mismatch": a number too large for a
//     double or a Single raises 6 whatever mark follows it;
//   - a based number beyond 32 bits (&H100000000) raises 6;
//   - the exponent letter belongs to the number even without digits before
//     it, so "E%" has an exponent and its % mark raises 13;
//   - "directly after" means the very next character: in the decimal form a
//     tab or LF is passed over as if it were not there, in the based forms
//     it ends the number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvoma::reference {

/// What a field text gives: a value, or an error number (6 or 13).
struct NumberResult {
  int error = 0;  ///< 0 when the value stands
  float value = 0;
};

/// The number that the field text starts with, by the rules.
NumberResult parseNumber(std::string_view field);

/// One code for a result, for comparing: the value's bits (0 for a zero of
/// either sign), or 0x100000000 plus the error number.
std::uint64_t outcomeCode(const NumberResult& result);
std::uint64_t outcomeOfValue(float value);
std::uint64_t outcomeOfError(int error);
/// An outcome code in words: "error 6" or the value and its bits.
std::string describeOutcome(std::uint64_t code);

}  // namespace kelvoma::reference
