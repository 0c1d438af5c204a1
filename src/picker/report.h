// The five-line coloured report of the choice: where the new screen goes,
// what it contains, and the advertisement between two rules.
#pragma once

#include <string_view>

#include "runtime/runtime.h"

namespace kelvoma {

/// Ten statements of colour changes and printing.
void printReport(Runtime& runtime, std::string_view chosenEntry, std::string_view destinationLine);

}  // namespace kelvoma
