// The whole run of kelvoma: clear the screen, read the count from the list
// file, pick an entry at random, read on to the list's last line (the
// destination), print the report and copy the entry over the destination.
#pragma once

#include <cstddef>
#include <string_view>

#include "picker/list_reader.h"
#include "picker/random_choice.h"
#include "picker/text.h"
#include "platform/platform.h"
#include "runtime/runtime.h"

namespace kelvoma {

inline constexpr std::string_view kListFileName = "kelvoma.cfg";
inline constexpr int kListChannel = 1;

/// The program variables; they live for the whole run.
struct ProgramVariables {
  float entryCount = 0;
  float pickIndex = 0;
  float linesRead = 0;
  Text chosenEntry;
  Text destinationLine;
  Text copyVerb;
  Text copyCommand;
};

/// Statement by statement; ends the run through endProgram or a raised error.
[[noreturn]] void runMainSequence(Runtime& runtime, ChannelTable& channels,
                                  RandomGenerator& generator, platform::Clock& clock,
                                  ProgramVariables& v);

// The counting loop takes the passes over plain lines that the pick does not
// land on many at a time. The count is a Single: adding 1 to it is exact up
// to 2^24 and leaves 2^24 as it is, so the count stops there. Both take a
// count that is a whole number from 0 up.

/// How many passes of the counting loop come before the one whose count is
/// `pickIndex`; every pass, when no count ever is.
std::size_t passesBeforePick(float linesRead, float pickIndex);
/// The count after `passes` more passes, each adding 1 in Single arithmetic.
float countAfterPasses(float linesRead, std::size_t passes);

/// Runs kelvoma on `platform` and returns its exit status.
int runKelvoma(platform::Platform& platform);

}  // namespace kelvoma
