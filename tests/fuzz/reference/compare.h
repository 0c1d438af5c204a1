// Checks for the fuzz targets: the program's reader and number rules against
// the reference models. A disagreement is written to standard error with the
// place where the two part, and the run aborts, so that libFuzzer keeps the
// input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "reference/reference_number.h"
#include "reference/reference_reader.h"

namespace kelvoma::reference {

[[noreturn]] inline void disagree(const std::string& what, std::string_view input) {
  std::fprintf(stderr, "disagrees with the reference: %s\ninput: %s\n", what.c_str(),
               shown(input).c_str());
  std::abort();
}

/// `trace` is any record of a reading with the members of ListTrace (count
/// read and its bits, lines, endOfFile() before each, final error), taken
/// the way referenceTrace() reads.
template <typename Trace>
void requireSameAsReference(std::string_view file, const Trace& trace) {
  ListTrace fast;
  fast.countRead = trace.countRead;
  fast.countBits = trace.countBits;
  fast.lines.assign(trace.lines.begin(), trace.lines.end());
  fast.endBefore.assign(trace.endBefore.begin(), trace.endBefore.end());
  fast.error = trace.error;
  std::string difference = describeDifference(fast, referenceTrace(file));
  if (!difference.empty()) disagree(difference, file);
}

/// `outcome` (an outcomeCode()) is what the number rules make of `field`.
inline void requireSameNumber(std::string_view field, std::uint64_t outcome) {
  std::uint64_t expected = outcomeCode(parseNumber(field));
  if (outcome != expected)
    disagree("the field's number: " + describeOutcome(outcome) + ", reference " +
                 describeOutcome(expected),
             field);
}

/// `outcome` (an outcomeCode(), errors 62 and 5 included) is the count the
/// reader takes from the start of `file`.
inline void requireSameCount(std::string_view file, std::uint64_t outcome) {
  std::uint64_t expected = referenceCount(file);
  if (outcome != expected)
    disagree("the count: " + describeOutcome(outcome) + ", reference " + describeOutcome(expected),
             file);
}

}  // namespace kelvoma::reference
