// The copy command and the five-line coloured report of the choice: where
// the new screen goes, what it contains, and the advertisement between two
// rules.
#pragma once

#include <string_view>

#include "picker/text.h"
#include "runtime/runtime.h"

namespace kelvoma {

inline constexpr std::string_view kCopyVerb = "copy ";

/// Two statements: copyVerb becomes "copy ", copyCommand becomes copyVerb,
/// chosenEntry and destinationLine joined with nothing between them.
void buildCopyCommand(Runtime& runtime, std::string_view chosenEntry,
                      std::string_view destinationLine, Text& copyVerb, Text& copyCommand);

/// The command buildCopyCommand builds, as one expression: "copy ",
/// chosenEntry and destinationLine joined.
Text copyCommandText(std::string_view chosenEntry, std::string_view destinationLine);

/// Ten statements of colour changes and printing.
void printReport(Runtime& runtime, std::string_view chosenEntry, std::string_view destinationLine);

}  // namespace kelvoma
