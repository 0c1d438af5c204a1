#include "picker/main_sequence.h"

#include "picker/report.h"
#include "picker/sites.h"

namespace kelvoma {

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

  // Counting loop: read entry lines up to the picked one.
  for (;;) {
    rt.statement(site::countingEndTest);
    if (channels.endOfFile(kListChannel)) endProgram();  // the list ran out: a quiet end
    rt.statement(site::countLine);
    v.linesRead = static_cast<float>(static_cast<long double>(v.linesRead) + 1.0L);
    rt.statement(site::readEntry);
    channels.readLineInto(kListChannel, v.chosenEntry);
    rt.statement(site::testPick);
    if (v.pickIndex == v.linesRead) break;
    rt.statement(site::countingNextPass);
  }

  // Destination loop: read on to the last line.
  for (;;) {
    rt.statement(site::readDestination);
    channels.readLineInto(kListChannel, v.destinationLine);
    rt.statement(site::destinationEndTest);
    if (channels.endOfFile(kListChannel)) break;
    rt.statement(site::destinationNextPass);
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
