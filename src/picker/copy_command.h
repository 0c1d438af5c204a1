// The command that copies the chosen entry over the destination: the verb
// "copy " and the two values joined with nothing between them, as the list
// gives them.
#pragma once

#include <string_view>

#include "picker/text.h"
#include "runtime/runtime.h"

namespace kelvoma {

inline constexpr std::string_view kCopyVerb = "copy ";

/// Two statements: copyVerb becomes "copy ", copyCommand becomes copyVerb,
/// chosenEntry and destinationLine joined.
void buildCopyCommand(Runtime& runtime, std::string_view chosenEntry,
                      std::string_view destinationLine, Text& copyVerb, Text& copyCommand);

/// The command buildCopyCommand builds, as one expression, for the list
/// check: "copy ", chosenEntry and destinationLine joined.
Text copyCommandText(std::string_view chosenEntry, std::string_view destinationLine);

}  // namespace kelvoma
