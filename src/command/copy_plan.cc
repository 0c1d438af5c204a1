#include "command/copy_plan.h"

#include <sys/stat.h>

#include "command/destination.h"
#include "command/drive_letters.h"
#include "command/name_lookup.h"
#include "command/overwrite_question.h"
#include "command/visible_text.h"
#include "command/write_all.h"

namespace kelvoma::command {

namespace {

/// The destination's name for a question: as written, with the entry that a
/// directory receives after it.
std::string shownDestination(std::optional<std::string_view> written, const std::string& entry) {
  std::string shown(written.value_or(""));
  if (entry.empty()) return shown;
  const bool separated = shown.empty() || shown.back() == '\\' || shown.back() == '/' ||
                         (shown.size() == 2 && shown[1] == ':');
  return shown + (separated ? "" : "\\") + entry;
}

/// The last component of a name as written, for a source that was not found.
std::string lastComponent(std::string_view written) {
  std::string host = toHostSeparators(splitDrive(written).rest);
  return host.substr(host.rfind('/') + 1);
}

/// A fault of the plan: its kind and message, and the span of `word` in the
/// line when there is one.
CopyFault faultAt(CopyFault::Part part, CopyOutcome kind, const Word* word, std::string name,
                  std::string message) {
  CopyFault fault;
  fault.part = part;
  fault.kind = kind;
  if (word != nullptr) {
    fault.start = word->start;
    fault.end = word->end;
  }
  fault.name = std::move(name);
  fault.message = std::move(message);
  // What the drive letter of a name stands for, when it has one.
  const DriveName drive = splitDrive(fault.name);
  if (drive.letter != 0) {
    fault.drive = drive.letter;
    const DriveMapping mapping = driveMapping(drive.letter);
    fault.driveValue = mapping.value;
    switch (mapping.state) {
      case DriveMapping::State::mapped:
        fault.driveMap = CopyFault::Drive::mapped;
        break;
      case DriveMapping::State::unset:
        fault.driveMap = CopyFault::Drive::unset;
        break;
      case DriveMapping::State::empty:
        fault.driveMap = CopyFault::Drive::empty;
        break;
      case DriveMapping::State::notAbsolute:
        fault.driveMap = CopyFault::Drive::notAbsolute;
        break;
    }
  }
  return fault;
}

}  // namespace

std::string outcomeMessage(CopyOutcome outcome, const std::string& source,
                           const std::string& destination) {
  switch (outcome) {
    case CopyOutcome::lineEndInside:
      return "Syntax error";
    case CopyOutcome::notACommand:
      return "Bad command or file name";
    case CopyOutcome::requiredParameterMissing:
      return "Required parameter missing";
    case CopyOutcome::tooManyParameters:
      return "Too many parameters - " + visibleText(source);
    case CopyOutcome::invalidSwitch:
      return "Invalid switch - " + visibleText(source);
    case CopyOutcome::sourceNotFound:
      return "File not found - " + visibleText(source);
    case CopyOutcome::sourceAmbiguous:
      return "Ambiguous file name - " + visibleText(source);
    case CopyOutcome::destinationAmbiguous:
      return "Ambiguous file name - " + visibleText(destination);
    case CopyOutcome::sourceNotFile:
      return "Cannot copy from a device - " + visibleText(source);
    case CopyOutcome::notReady:
      return "Not ready writing device - " + visibleText(destination);
    case CopyOutcome::mountedFile:
      return "Cannot replace a mounted file - " + visibleText(destination);
    case CopyOutcome::pathNotFound:
      return "Path not found";
    case CopyOutcome::invalidPath:
      return "Invalid path";
    case CopyOutcome::accessDenied:
      return "Access denied";
    case CopyOutcome::ontoItself:
      return "File cannot be copied onto itself";
    case CopyOutcome::diskFull:
      return "Insufficient disk space";
    case CopyOutcome::writeProtected:
      return "Write protect error";
    case CopyOutcome::readFault:
      return "Read fault";
    case CopyOutcome::invalidDrive:
      return "Invalid drive specification";
    case CopyOutcome::verifyFailed:
      return "Verify error - " + visibleText(destination);
    case CopyOutcome::cannotAsk:
      return "Cannot ask to overwrite - " + visibleText(destination);
    case CopyOutcome::writeFault:
    case CopyOutcome::ok:
    case CopyOutcome::declined:
      break;
  }
  return "Write fault";
}

CopyPlan planCommandLine(std::string_view line, PlanScope scope) {
  // A command handed over with /C is one line: a CR or LF inside it is
  // refused whole, never cut (the rest would make a second command, or the
  // copy would write a file no word names).
  if (line.find_first_of("\r\n") != std::string_view::npos) {
    CopyPlan plan;
    plan.verb = Verb::unknown;
    plan.faults.push_back(faultAt(CopyFault::Part::words, CopyOutcome::lineEndInside, nullptr, "",
                                  outcomeMessage(CopyOutcome::lineEndInside, "", "")));
    return plan;
  }
  CommandLine command = parseCommandLine(line);
  if (command.verb == Verb::copy) return planCopy(std::move(command.arguments), scope);
  CopyPlan plan;
  plan.verb = command.verb;
  if (command.verb == Verb::unknown) {
    plan.faults.push_back(faultAt(CopyFault::Part::words, CopyOutcome::notACommand, nullptr, "",
                                  outcomeMessage(CopyOutcome::notACommand, "", "")));
  }
  return plan;
}

CopyPlan planCopy(std::vector<Word> words, PlanScope scope) {
  CopyPlan plan;
  plan.words = std::move(words);
  CopyArguments& arguments = plan.arguments;
  arguments = parseCopyArguments(plan.words);
  // Adds a fault; true when the plan stops there.
  auto add = [&](CopyFault fault) {
    plan.faults.push_back(std::move(fault));
    return scope == PlanScope::firstFault;
  };
  auto wordsFault = [&](CopyOutcome kind) {
    const Word* word =
        kind == CopyOutcome::requiredParameterMissing || arguments.wordIndex >= plan.words.size()
            ? nullptr
            : &plan.words[arguments.wordIndex];
    return faultAt(CopyFault::Part::words, kind, word, arguments.word,
                   outcomeMessage(kind, arguments.word, ""));
  };
  switch (arguments.error) {
    case CopyArgumentsError::requiredParameterMissing:
      add(wordsFault(CopyOutcome::requiredParameterMissing));
      return plan;
    case CopyArgumentsError::tooManyParameters:
      add(wordsFault(CopyOutcome::tooManyParameters));
      return plan;
    case CopyArgumentsError::invalidSwitch:
      add(wordsFault(CopyOutcome::invalidSwitch));
      return plan;
    case CopyArgumentsError::none:
      break;
  }

  // A join with no destination goes to its first part, as in DOS; a copy of
  // one file without one, into the current directory.
  if (arguments.destination) {
    plan.destinationWritten = *arguments.destination;
  } else if (arguments.join) {
    plan.destinationWritten = arguments.sources.front().name;
  }
  plan.destinationInMessages = plan.destinationWritten.value_or(arguments.sources.back().name);
  const std::string& shownDestination = plan.destinationInMessages;
  auto destinationFault = [&](CopyOutcome outcome) {
    const std::size_t index =
        arguments.destination ? arguments.destinationWord : arguments.sources.front().word;
    const Word* word =
        plan.destinationWritten && index < plan.words.size() ? &plan.words[index] : nullptr;
    return faultAt(CopyFault::Part::destination, outcome, word,
                   plan.destinationWritten.value_or(""),
                   outcomeMessage(outcome, arguments.sources.front().name, shownDestination));
  };
  auto sourceFault = [&](CopyOutcome outcome, std::size_t i) {
    const std::size_t index = arguments.sources[i].word;
    return faultAt(CopyFault::Part::source, outcome,
                   index < plan.words.size() ? &plan.words[index] : nullptr,
                   arguments.sources[i].name,
                   outcomeMessage(outcome, arguments.sources[i].name, shownDestination));
  };

  // A name on a drive that is not mapped stops the copy before anything is opened.
  std::vector<bool> mapped(arguments.sources.size(), true);
  for (std::size_t i = 0; i < arguments.sources.size(); ++i) {
    mapped[i] = driveIsMapped(arguments.sources[i].name);
    if (!mapped[i] && add(sourceFault(CopyOutcome::invalidDrive, i))) return plan;
  }
  const bool destinationMapped =
      !plan.destinationWritten || driveIsMapped(*plan.destinationWritten);
  if (!destinationMapped && add(destinationFault(CopyOutcome::invalidDrive))) return plan;

  // Every part is found before anything is written: a missing one leaves the
  // destination as it was.
  plan.sources.resize(arguments.sources.size());
  for (std::size_t i = 0; i < arguments.sources.size(); ++i) {
    if (!mapped[i]) continue;
    CopyOutcome opened = openSource(arguments.sources[i].name, plan.sources[i]);
    if (opened != CopyOutcome::ok && add(sourceFault(opened, i))) return plan;
  }
  if (!destinationMapped) return plan;

  const SourceFile& first = plan.sources.front();
  DestinationQuery query;
  if (plan.destinationWritten) query.written = *plan.destinationWritten;
  const std::string firstEntry =
      first.descriptor.valid() ? first.entryName : lastComponent(arguments.sources.front().name);
  query.sourceEntry = firstEntry;
  if (first.descriptor.valid()) query.sourceMode = first.status.st_mode;
  for (const SourceFile& source : plan.sources) {
    if (source.descriptor.valid()) query.sources.push_back(&source.status);
  }
  query.join = arguments.join;
  if (arguments.join && first.descriptor.valid()) query.firstPart = &first.status;
  for (std::size_t i = 0; i < plan.sources.size(); ++i) {
    if (plan.sources[i].descriptor.valid() && !arguments.sources[i].text)
      query.leastLength += plan.sources[i].status.st_size;
  }
  CopyOutcome planned = planDestination(query, plan.destination);
  // A copy that cannot fit is refused before anything is written.
  if (planned == CopyOutcome::ok) planned = judgeRoom(query, plan.destination);
  if (planned != CopyOutcome::ok) {
    CopyFault fault = destinationFault(planned);
    fault.reason = plan.destination.refusal;
    fault.reasonPath = plan.destination.refusedAt;
    add(std::move(fault));
    return plan;
  }
  // /-Y asks before an existing file is replaced; with no terminal to ask on
  // (cron, a script, another job's foreground) only /Y replaces without an
  // answer, so the copy is not made. A join onto its first part adds to it
  // and asks nothing.
  const DestinationKind kind = plan.destination.kind;
  const bool replacesOld = kind == DestinationKind::replace || kind == DestinationKind::inPlace;
  plan.appends = arguments.join && first.descriptor.valid() && replacesOld &&
                 sameFile(plan.destination.existing, first.status);
  if (arguments.overwrite == Overwrite::ask && replacesOld && !plan.appends &&
      !canAskOnTerminal()) {
    CopyFault fault = destinationFault(CopyOutcome::cannotAsk);
    fault.message = outcomeMessage(
        CopyOutcome::cannotAsk, "",
        command::shownDestination(plan.destinationWritten, plan.destination.entryInDirectory));
    add(std::move(fault));
  }
  return plan;
}

CopyResult runPlan(CopyPlan& plan,
                   const std::function<Confirmation(const std::string&)>& confirmReplace) {
  const CopyArguments& arguments = plan.arguments;
  const std::string& shown = plan.destinationInMessages;
  auto failed = [&](CopyOutcome outcome, std::size_t source) {
    return CopyResult{outcome, outcomeMessage(outcome, arguments.sources[source].name, shown)};
  };
  std::vector<SourceFile>& sources = plan.sources;
  Destination destination(plan.destination);
  CopyOutcome opened = destination.open();
  if (opened != CopyOutcome::ok) return failed(opened, 0);
  if (confirmReplace && destination.replacesExisting() && !plan.appends) {
    const std::string name =
        shownDestination(plan.destinationWritten, plan.destination.entryInDirectory);
    switch (confirmReplace(name)) {
      case Confirmation::replace:
        break;
      case Confirmation::keep:
        return {CopyOutcome::declined, ""};
      case Confirmation::cannotAsk:
        return {CopyOutcome::cannotAsk, outcomeMessage(CopyOutcome::cannotAsk, "", name)};
    }
  }
  // A join written in place onto its first part keeps that part and writes
  // the others after it.
  const bool keepsFirst = plan.destination.keepsFirstPart;
  CopyOutcome started =
      keepsFirst ? destination.startAfterFirstPart(arguments.sources[0].text) : destination.start();
  if (started != CopyOutcome::ok) return failed(started, 0);

  std::vector<PumpedPart> parts;
  for (std::size_t i = keepsFirst ? 1 : 0; i < sources.size(); ++i) {
    CopyOutcome pumped =
        pump(sources[i].descriptor.get(), destination.descriptor(), arguments.sources[i].text);
    if (pumped == CopyOutcome::readFault) return failed(pumped, i);
    if (pumped != CopyOutcome::ok) return failed(pumped, 0);
    parts.push_back({sources[i].descriptor.get(), arguments.sources[i].text});
  }
  if (arguments.destinationText &&
      !writeAll(destination.descriptor(), std::string_view(&kEndMark, 1))) {
    return failed(destinationOutcome(errno), 0);
  }
  CopyOutcome finished = destination.finish();
  if (finished != CopyOutcome::ok) return failed(finished, 0);
  // A device, a FIFO or an open descriptor cannot be read back.
  if (arguments.verify && destination.readsBack()) {
    CopyOutcome verified =
        compareWritten(parts, arguments.destinationText, destination.descriptor(),
                       keepsFirst ? destination.firstPartEnd() : 0);
    if (verified != CopyOutcome::ok) return failed(verified, 0);
  }
  CopyOutcome committed = destination.commit();
  if (committed != CopyOutcome::ok) return failed(committed, 0);
  return {};
}

}  // namespace kelvoma::command
