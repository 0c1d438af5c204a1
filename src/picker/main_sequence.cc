#include "picker/main_sequence.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "common/visible_bytes.h"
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
  // From here to the interpreter's start the statements work on the
  // command, not on the list.
  runtime.setErrorSubject("copy command");
  buildCopyCommand(runtime, variables.chosenEntry, variables.destinationLine, variables.copyVerb,
                   variables.copyCommand);
  printReport(runtime, variables.chosenEntry, variables.destinationLine);
  runtime.statement(site::runCommand);
  runtime.runThroughInterpreter(variables.copyCommand);
}

/// Passes the list's reads on and looks at the start of the data: a list
/// saved with Unix line ends (its first line end a lone LF) or starting with
/// a byte-order mark reads as DOS read it, which mostly ends the run quietly;
/// the run then says on standard error where to learn why.
class ListStartWatch final : public platform::Files {
 public:
  /// `directory`: the -C DIR the run works in, for the hint's command.
  ListStartWatch(platform::Files& files, Runtime& runtime, std::string_view directory)
      : files_(files),
        runtime_(runtime),
        listName_(listFileShownAs(directory)),
        directory_(directory) {}

  platform::OpenResult openForReading(std::string_view name) override {
    return files_.openForReading(name);
  }
  platform::ReadResult read(int handle, std::span<std::uint8_t> into) override {
    platform::ReadResult got = files_.read(handle, into);
    if (!looked_ && got.error == 0 && !got.interrupted && got.count > 0) {
      looked_ = true;
      look(into.first(got.count));
    }
    return got;
  }
  platform::ErrorNumber close(int handle) override { return files_.close(handle); }

 private:
  void look(std::span<const std::uint8_t> start) {
    auto startsWith = [&](std::initializer_list<std::uint8_t> mark) {
      return start.size() >= mark.size() && std::equal(mark.begin(), mark.end(), start.begin());
    };
    if (startsWith({0xEF, 0xBB, 0xBF}) || startsWith({0xFF, 0xFE}) || startsWith({0xFE, 0xFF})) {
      hint("starts with a byte-order mark");
      return;
    }
    for (std::uint8_t byte : start) {
      if (byte == 13 || byte == 26) return;
      if (byte == 10) {
        hint("lines end in LF, not CR LF");
        return;
      }
    }
  }
  void hint(std::string_view what) {
    const std::string check =
        directory_.empty() ? "kelvoma --check" : "kelvoma -C " + directory_ + " --check";
    runtime_.hintAtListReading("kelvoma: " + visibleBytes(listName_, false) + ": " +
                               std::string(what) + "; see " + visibleBytes(check, false) + "\n");
  }

  platform::Files& files_;
  Runtime& runtime_;
  std::string listName_;
  std::string directory_;
  bool looked_ = false;
};

}  // namespace

void runMainSequence(Runtime& runtime, ListChannelTable& channels, RandomGenerator& generator,
                     platform::Clock& clock, ProgramVariables& variables,
                     std::string_view listName) {
  runtime.statement(site::clearScreen);
  runtime.console().clearScreen();
  runtime.statement(site::startCounting);
  variables.linesRead = 0;
  runtime.statement(site::openList);
  runtime.setErrorSubject(listName);
  channels.openForInput(kListFileName, kListChannel);
  runtime.statement(site::readCount);
  variables.entryCount = readCountField(channels.channel(kListChannel));
  runtime.statement(site::testCount);
  // A count of 0: nothing printed, nothing run.
  if (variables.entryCount != 0) chooseAndCopy(runtime, channels, generator, clock, variables);
  runtime.statement(site::closeList);
  runtime.setErrorSubject(listName);
  channels.closeChannel(kListChannel);
  runtime.statement(site::end);
  endProgram();
}

std::string listFileShownAs(std::string_view directory) {
  if (directory.empty()) return std::string(kListFileName);
  std::string name(directory);
  if (!name.ends_with('/')) name += '/';
  return name + std::string(kListFileName);
}

int runKelvoma(platform::Platform& platform, std::string_view directory) {
  Runtime runtime(platform);
  runtime.workIn(directory);
  const std::string listName = listFileShownAs(directory);
  ListStartWatch files(runtime.files(), runtime, directory);
  ListChannelTable channels(files);
  RandomGenerator generator;
  ProgramVariables variables;
  return runtime.run(
      [&] { runMainSequence(runtime, channels, generator, platform.clock, variables, listName); },
      [&] { channels.closeAll(); });
}

}  // namespace kelvoma
