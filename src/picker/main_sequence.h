// The whole run of kelvoma: clear the screen, read the count from the list
// file, pick an entry at random, read on to the list's last line (the
// destination), print the report and copy the entry over the destination.
#pragma once

#include <string>
#include <string_view>

#include "picker/list_channel.h"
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
/// `listName`: the list file as an error end names it.
[[noreturn]] void runMainSequence(Runtime& runtime, ListChannelTable& channels,
                                  RandomGenerator& generator, platform::Clock& clock,
                                  ProgramVariables& variables,
                                  std::string_view listName = kListFileName);

/// The list file as messages name it: inside `directory`, the -C DIR the
/// program runs in (as given), when there is one.
std::string listFileShownAs(std::string_view directory);

/// Runs kelvoma on `platform` and returns its exit status. `directory`: the
/// -C DIR it runs in, already entered, for its messages; empty when none.
int runKelvoma(platform::Platform& platform, std::string_view directory = {});

}  // namespace kelvoma
