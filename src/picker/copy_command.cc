/*
 * Joins verb, entry and destination line into the copy command, either as two statements announced
 * to the runtime or as one plain expression.
 */
#include "picker/copy_command.h"

#include "picker/sites.h"

namespace kelvoma {

void buildCopyCommand(Runtime& runtime, std::string_view chosenEntry,
                      std::string_view destinationLine, Text& copyVerb, Text& copyCommand) {
  runtime.statement(site::setCopyVerb);
  copyVerb = kCopyVerb;
  runtime.statement(site::joinEntry);
  Text verbAndEntry = joinTexts(copyVerb, chosenEntry);
  // This join is the second of the same statement, so it enters a site without starting a
  // statement.
  runtime.enterSite(site::joinDestination);
  copyCommand = joinTexts(verbAndEntry, destinationLine);
}

Text copyCommandText(std::string_view chosenEntry, std::string_view destinationLine) {
  return joinTexts(joinTexts(kCopyVerb, chosenEntry), destinationLine);
}

}  // namespace kelvoma
