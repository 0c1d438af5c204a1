/*
 * Tells the story of one run at a given time, stopping at the first thing that ends it. tellPick
 * draws a line, sorts out draws that copy nothing, then checks the command's length, the
 * interpreter's start, and the operators and faults in the copy preview before it says what the
 * copy writes. Each stage relies on the earlier ones having returned, so their order follows the
 * order of events in a run. The sentences are passed to Findings in pieces that read on from one
 * another, and the result is the run's error number or 0.
 */
#include "picker/check_pick.h"

#include <string>

#include "common/cmd_operators.h"
#include "picker/check_cmd_operators.h"
#include "picker/check_lengths.h"
#include "picker/check_wording.h"
#include "picker/copy_command.h"
#include "picker/day_of_runs.h"
#include "runtime/runtime.h"

namespace kelvoma {

using Writes = platform::CopyPreview::Writes;

ErrorNumber tellPick(Findings& findings, PickServices services, const platform::TimeOfDay& at,
                     const ReadList& list) {
  const auto shown = [&](std::string_view bytes) { return shownBytes(bytes, services.utf8); };
  const auto shownName = [&](std::string_view name) {
    return shownSystemName(name, services.utf8);
  };
  std::string when = "At " + timeText(at) + " a run ";
  // An empty list is settled before the draw, so pickAt is never called here with a count of 0.
  if (list.entryCount == 0) {
    findings.say(when + "ends at once: the count is 0.");
    return 0;
  }
  float pick = pickAt(at, list.entryCount);
  // Both ends that return here do so before the picked line's bytes are looked at.
  switch (runEndFor(pick, list.lines)) {
    case RunEnd::quiet:
      findings.say(when + "draws " + numberText(pick) +
                   ", which is no entry line: it ends quietly, with no copy.");
      return 0;
    case RunEnd::pastEnd:
      findings.say(when + "picks line " + numberText(pick) +
                   ", the last line, so no destination line follows: it ends with " +
                   errorText(kInputPastEnd) + ".");
      return kInputPastEnd;
    case RunEnd::copies:
      break;
  }
  // A picked line that was not kept is treated as an empty entry, which still gives a command of
  // verb and destination.
  const Text entry = list.pickedLine.value_or(Text());
  // Lengths are checked from the sizes alone, before copyCommandText joins the parts, because a
  // command past the text limit could not be built in the run either.
  if (commandLengthOf(entry.size(), list.lastLine.size()) == CommandLength::passesText) {
    const std::size_t size = commandBytes(entry.size(), list.lastLine.size());
    findings.say(
        when + "picks entry " + numberText(pick) + ", " + shown(entry) +
        format(", whose command of %zu bytes passes %zu: it ends with ", size, kMaxTextLength) +
        errorText(kIllegalFunctionCall) + " before its report, reported as");
    findings.say("  " + shown(overflowReport(entry.size())));
    return kIllegalFunctionCall;
  }
  const Text command = copyCommandText(entry, list.lastLine);
  const bool tooLong = command.size() > kMaxCommandLength;
  // The copy the interpreter runs is previewed first, so that the entry's
  // names are shown as the files they find.
  const bool runs = !tooLong && services.interpreterError == 0;
  // Stays empty when the command is too long or the interpreter does not start. With no names
  // found, shownFound then falls back to the list's own bytes.
  platform::CopyPreview preview;
  if (runs) preview = services.copies.preview(command);
  const auto shownFound = [&](std::string_view bytes) {
    return shownAsFound(bytes, textAsFound(bytes, preview.sourcesFound), services.utf8);
  };
  findings.say(when + "picks entry " + numberText(pick) + ", " + shownFound(entry) +
               (tooLong ? ", and builds the command" : ", and has the interpreter run"));
  findings.say("  " + shownFound(command));
  // Length is tested before the interpreter's error, so a command that is too long ends with the
  // length error even where the interpreter could not start.
  if (tooLong) {
    findings.say(format("of %zu bytes, more than %zu: the run prints its report, then ends with ",
                        command.size(), kMaxCommandLength) +
                 errorText(kIllegalFunctionCall) + " without running it.");
    return kIllegalFunctionCall;
  }
  if (services.interpreterError != 0) {
    findings.say("which cannot be started: the run ends with " +
                 errorText(services.interpreterError) + ".");
    return services.interpreterError;
  }
  if (services.copies.readsCmdOperators()) {
    // Separators are looked for in a pass of their own, since a single one ends the run. Telling
    // pipes and redirections in the same pass could describe effects of a command that is never
    // handed over.
    for (const CmdOperator& found : preview.operators) {
      if (found.kind != CmdOperator::Kind::separator) continue;
      findings.say("which kelvoma.exe does not hand to " + services.copies.interpreterName() +
                   ": it holds a second command, after " + shown(found.text) +
                   "; the run ends with " + errorText(kIllegalFunctionCall) + ".");
      return kIllegalFunctionCall;
    }
    // Pipes and redirections are handed over, and do what they do.
    for (const CmdOperator& found : preview.operators) {
      bool problem = false;
      findings.say("where " + cmdOperatorWords(found, preview.writesName, services.utf8, problem) +
                   ".");
    }
  }
  // A backend that cannot say the interpreter's words, or what the copy
  // writes, foretells nothing of the run's end.
  if (preview.faults.empty() ? preview.writes == Writes::unknown
                             : preview.faults.front().message.empty())
    return 0;
  // From here on there is either a fault with a message or a known kind of write, so each branch
  // has something to say.
  const std::string interpreter = services.copies.interpreterName();
  // A fault is the interpreter's own failure, told as status 3 in the text. The function still
  // returns 0, because the command was run and no error number ended it.
  if (!preview.faults.empty()) {
    findings.say("which " + interpreter + " ends with " + shown(preview.faults.front().message) +
                 ", copying nothing: the run ends with status 3.");
  } else {
    // The files it reads, as found: a name may be found in another case,
    // or as its code page 437 reading.
    std::string reads;
    // Two names A and B give `reads "A" + "B" and `, ready for the verb that follows. With no
    // names the text stays empty and the sentence starts at the verb.
    for (const std::string& name : preview.readsNames)
      reads += (reads.empty() ? "reads " : " + ") + shownName(name);
    if (!reads.empty()) reads += " and ";
    const std::string target = shownName(preview.writesName);
    std::string does;
    switch (preview.writes) {
      // A fifo or device may still refuse the data at the time of the run, so the wording stays
      // conditional.
      case Writes::fifo:
      case Writes::device:
        does = "writes " + target + ", if that takes the copy when the run writes it";
        break;
      case Writes::discards:
        does = "discards the copy (NUL)";
        break;
      case Writes::standardOutput:
        does = "writes the copy to standard output (CON)";
        break;
      case Writes::printer:
        does = "sends the copy to the print spooler (lp)";
        break;
      case Writes::replacesFile:
        does = "replaces " + target;
        break;
      case Writes::overwritesFile:
        does = "writes in place " + target;
        break;
      default:
        does = "writes " + target;
        break;
    }
    findings.say("which " + reads + does + ".");
  }
  return 0;
}

}  // namespace kelvoma
