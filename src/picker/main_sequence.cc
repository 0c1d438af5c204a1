#include "picker/main_sequence.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "picker/copy_command.h"
#include "picker/count_field.h"
#include "picker/report.h"
#include "picker/sites.h"

namespace kelvoma {
namespace {

// The counting loop takes the passes over plain lines that the pick does not
// land on many at a time. The count is a Single: adding 1 to it is exact up
// to 2^24 and leaves 2^24 as it is, so the count stops there. Both take a
// count that is a whole number from 0 up.
constexpr float kCountTop = 16777216.0f;  // 2^24

/// How many passes of the counting loop come before the one whose count is
/// `pickIndex`; every pass, when no count ever is.
std::size_t passesBeforePick(float linesRead, float pickIndex) {
  if (linesRead >= kCountTop) return pickIndex == linesRead ? 0 : SIZE_MAX;
  if (pickIndex > linesRead && pickIndex <= kCountTop && pickIndex == std::floor(pickIndex))
    return static_cast<std::size_t>(pickIndex - linesRead) - 1;
  return SIZE_MAX;
}

/// The count after `passes` more passes, each adding 1 in Single arithmetic.
float countAfterPasses(float linesRead, std::size_t passes) {
  if (linesRead >= kCountTop) return linesRead;
  double count = static_cast<double>(linesRead) + static_cast<double>(passes);
  return count >= kCountTop ? kCountTop : static_cast<float>(count);
}

/// The counting loop: reads entry lines up to the picked one, which becomes
/// chosenEntry. When the list runs out first, the run ends quietly.
void readToPickedEntry(Runtime& runtime, ListChannel& list, ProgramVariables& variables) {
  for (;;) {
    runtime.statement(site::countingEndTest);
    if (list.endOfFile()) endProgram();
    runtime.statement(site::countLine);
    // Single arithmetic: linesRead + 1 is exact before it is rounded, so the
    // float sum is the extended-precision sum rounded to a Single.
    variables.linesRead = variables.linesRead + 1.0f;
    runtime.statement(site::readEntry);
    // Only the entry the pick lands on is kept: every other value would be
    // replaced by the next pass before anything looks at it.
    if (variables.pickIndex == variables.linesRead)
      storeText(variables.chosenEntry, list.readLine());
    else
      list.readLine();
    runtime.statement(site::testPick);
    if (variables.pickIndex == variables.linesRead) return;
    runtime.statement(site::countingNextPass);
    // The passes over plain lines that come before the pick, at once: each
    // would find no end, read its line, count it and find no pick. The
    // checks of their statements are left out; a key pressed meanwhile is
    // taken at the next statement, as if it had come a little later.
    std::size_t passes = passesBeforePick(variables.linesRead, variables.pickIndex);
    variables.linesRead = countAfterPasses(variables.linesRead, list.skipLines(passes));
  }
}

/// The destination loop: reads on to the list's last line, which becomes
/// destinationLine. The channel keeps the line it read last, so only that
/// one is copied, as the value of its statement.
void readToDestination(Runtime& runtime, ListChannel& list, ProgramVariables& variables) {
  for (;;) {
    runtime.statement(site::readDestination);
    list.readLine();
    runtime.statement(site::destinationEndTest);
    if (list.endOfFile()) {
      runtime.enterSite(site::readDestination);
      storeText(variables.destinationLine, list.lastLine());
      return;
    }
    runtime.statement(site::destinationNextPass);
    // In the same way, the passes over plain lines that the end of the data
    // does not follow.
    list.skipLines(SIZE_MAX);
  }
}

/// From the pick to the copy, for a count other than 0. The list stays open
/// through both loops.
void chooseAndCopy(Runtime& runtime, ListChannelTable& channels, RandomGenerator& generator,
                   platform::Clock& clock, ProgramVariables& variables) {
  runtime.statement(site::reseed);
  generator.reseedGenerator(static_cast<double>(timeOfDaySeconds(clock.timeOfDay())));
  runtime.statement(site::pickIndex);
  variables.pickIndex = generator.pickEntryIndex(variables.entryCount);
  ListChannel& list = channels.channel(kListChannel);
  readToPickedEntry(runtime, list, variables);
  readToDestination(runtime, list, variables);
  buildCopyCommand(runtime, variables.chosenEntry, variables.destinationLine, variables.copyVerb,
                   variables.copyCommand);
  printReport(runtime, variables.chosenEntry, variables.destinationLine);
  runtime.statement(site::runCommand);
  runtime.runThroughInterpreter(variables.copyCommand);
}

}  // namespace

void runMainSequence(Runtime& runtime, ListChannelTable& channels, RandomGenerator& generator,
                     platform::Clock& clock, ProgramVariables& variables) {
  runtime.statement(site::clearScreen);
  runtime.console().clearScreen();
  runtime.statement(site::startCounting);
  variables.linesRead = 0;
  runtime.statement(site::openList);
  channels.openForInput(kListFileName, kListChannel);
  runtime.statement(site::readCount);
  variables.entryCount = readCountField(channels.channel(kListChannel));
  runtime.statement(site::testCount);
  // A count of 0: nothing printed, nothing run.
  if (variables.entryCount != 0) chooseAndCopy(runtime, channels, generator, clock, variables);
  runtime.statement(site::closeList);
  channels.closeChannel(kListChannel);
  runtime.statement(site::end);
  endProgram();
}

int runKelvoma(platform::Platform& platform) {
  Runtime runtime(platform);
  ListChannelTable channels(runtime.files());
  RandomGenerator generator;
  ProgramVariables variables;
  return runtime.run(
      [&] { runMainSequence(runtime, channels, generator, platform.clock, variables); },
      [&] { channels.closeAll(); });
}

}  // namespace kelvoma
