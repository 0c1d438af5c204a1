#include "picker/main_sequence.h"

#include <cmath>
#include <cstdint>

#include "picker/report.h"
#include "picker/sites.h"

namespace kelvoma {

namespace {
constexpr float kCountTop = 16777216.0f;  // 2^24
}  // namespace

std::size_t passesBeforePick(float linesRead, float pickIndex) {
  if (linesRead >= kCountTop) return pickIndex == linesRead ? 0 : SIZE_MAX;
  if (pickIndex > linesRead && pickIndex <= kCountTop && pickIndex == std::floor(pickIndex))
    return static_cast<std::size_t>(pickIndex - linesRead) - 1;
  return SIZE_MAX;
}

float countAfterPasses(float linesRead, std::size_t passes) {
  if (linesRead >= kCountTop) return linesRead;
  double count = static_cast<double>(linesRead) + static_cast<double>(passes);
  return count >= kCountTop ? kCountTop : static_cast<float>(count);
}

void runMainSequence(Runtime& rt, ChannelTable& channels, RandomGenerator& generator,
                     platform::Clock& clock, ProgramVariables& v) {
  rt.statement(site::clearScreen);
  rt.console().clearScreen();
  rt.statement(site::startCounting);
  v.linesRead = 0;
  rt.statement(site::openList);
  channels.openForInput(kListFileName, kListChannel);
  rt.statement(site::readCount);
  v.entryCount = channels.readNumber(kListChannel);
  rt.statement(site::testCount);
  if (v.entryCount == 0) goto closeList;  // nothing printed, nothing run
  rt.statement(site::reseed);
  generator.reseedGenerator(static_cast<double>(timeOfDaySeconds(clock.timeOfDay())));
  rt.statement(site::pickIndex);
  v.pickIndex = generator.pickEntryIndex(v.entryCount);

  // Counting loop: read entry lines up to the picked one. The list stays
  // open through both loops.
  {
    ListChannel& list = channels.channel(kListChannel);
    for (;;) {
      rt.statement(site::countingEndTest);
      if (list.endOfFile()) endProgram();  // the list ran out: a quiet end
      rt.statement(site::countLine);
      // Single arithmetic: linesRead + 1 is exact before it is rounded, so the
      // float sum is the extended-precision sum rounded to a Single.
      v.linesRead = v.linesRead + 1.0f;
      rt.statement(site::readEntry);
      // Only the entry the pick lands on is kept: every other value would be
      // replaced by the next pass before anything looks at it.
      if (v.pickIndex == v.linesRead)
        storeText(v.chosenEntry, list.readLine());
      else
        list.readLine();
      rt.statement(site::testPick);
      if (v.pickIndex == v.linesRead) break;
      rt.statement(site::countingNextPass);
      // The passes over plain lines that come before the pick, at once: each
      // would find no end, read its line, count it and find no pick. The
      // checks of their statements are left out; a key pressed meanwhile is
      // taken at the next statement, as if it had come a little later.
      v.linesRead =
          countAfterPasses(v.linesRead, list.skipLines(passesBeforePick(v.linesRead, v.pickIndex)));
    }

    // Destination loop: read on to the last line. The channel keeps the line
    // it read last, so only that one is copied, as the value of its statement.
    for (;;) {
      rt.statement(site::readDestination);
      list.readLine();
      rt.statement(site::destinationEndTest);
      if (list.endOfFile()) {
        rt.call(site::readDestination);
        storeText(v.destinationLine, list.lastLine());
        break;
      }
      rt.statement(site::destinationNextPass);
      // In the same way, the passes over plain lines that the end of the
      // data does not follow.
      list.skipLines(SIZE_MAX);
    }
  }

  buildCopyCommand(rt, v.chosenEntry, v.destinationLine, v.copyVerb, v.copyCommand);
  printReport(rt, v.chosenEntry, v.destinationLine);
  rt.statement(site::runCommand);
  rt.runThroughInterpreter(v.copyCommand);

closeList:
  rt.statement(site::closeList);
  channels.closeChannel(kListChannel);
  rt.statement(site::end);
  endProgram();
}

int runKelvoma(platform::Platform& platform) {
  Runtime runtime(platform);
  ChannelTable channels(platform.files);
  RandomGenerator generator;
  ProgramVariables variables;
  return runtime.run(
      [&] { runMainSequence(runtime, channels, generator, platform.clock, variables); },
      [&] { channels.closeAll(); });
}

}  // namespace kelvoma
