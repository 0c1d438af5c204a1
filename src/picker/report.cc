/*
 * Prints a run's two labelled values, then an advert between two rules, changing the text colour
 * before each part. printReport runs straight through: it gives the runtime a site, then makes the
 * one console call that site stands for. A new statement goes through statement, and a further
 * step of the same one through enterSite, so an error's location can tell a label from the value
 * after it.
 */
#include "picker/report.h"

#include <string>

#include "picker/sites.h"
#include "platform/colours.h"

namespace kelvoma {
namespace {

constexpr std::string_view kFirstLabel = "New screen is located in:";
constexpr std::string_view kSecondLabel = "It contains:";
// kRule takes its length from this text, so a longer advert widens both rules with it.
constexpr std::string_view kAdvert =
    "Remember to get our productions from Marbelquintos (+99) 51 62 80 17";
/// 68 double horizontal lines (code page 437 byte 205), as wide as the advert.
const std::string kRule(kAdvert.size(), static_cast<char>(205));

}  // namespace

void printReport(Runtime& runtime, std::string_view chosenEntry, std::string_view destinationLine) {
  TextConsole& console = runtime.console();
  runtime.statement(site::firstColour);
  console.setColour(platform::kMagenta, platform::kBlack, platform::kBlack);
  runtime.statement(site::firstLabel);
  console.printText(kFirstLabel);
  runtime.enterSite(site::destinationValue);
  console.printText(destinationLine);
  runtime.enterSite(site::firstLineEnd);
  // Ends the line here, after label and value, so the second label starts a new one.
  console.printTextLine("");
  runtime.statement(site::secondColour);
  console.setColour(platform::kLightMagenta, platform::kBlack, platform::kBlack);
  runtime.statement(site::secondLabel);
  console.printText(kSecondLabel);
  runtime.enterSite(site::entryValue);
  console.printTextLine(chosenEntry);
  runtime.statement(site::ruleColour);
  console.setColour(platform::kLightGrey, platform::kBlack, platform::kBlack);
  runtime.statement(site::firstRule);
  console.printTextLine(kRule);
  runtime.statement(site::advertColour);
  console.setColour(platform::kGreen, platform::kBlack, platform::kBlack);
  runtime.statement(site::advert);
  console.printTextLine(kAdvert);
  runtime.statement(site::secondRuleColour);
  console.setColour(platform::kLightGrey, platform::kBlack, platform::kBlack);
  runtime.statement(site::secondRule);
  console.printTextLine(kRule);
}

}  // namespace kelvoma
