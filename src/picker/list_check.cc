#include "picker/list_check.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "picker/byte_watch.h"
#include "picker/check_wording.h"
#include "picker/copy_command.h"
#include "picker/count_field.h"
#include "picker/day_of_runs.h"
#include "picker/list_read.h"
#include "picker/main_sequence.h"
#include "picker/sites.h"
#include "runtime/errors.h"
#include "runtime/runtime.h"

namespace kelvoma {
namespace {

/// Problems of one kind listed one by one; the rest are counted.
constexpr std::size_t kListedPerKind = 10;

/// The problems found, in the order they are written, and the lines that
/// describe the list.
class Findings {
 public:
  void say(const std::string& line) { text_ += line + "\n"; }
  void problem(const std::string& line) {
    ++problems_;
    say("problem: " + line);
  }
  /// Something harmless that no run suffers from: not a problem.
  void note(const std::string& line) { say("note: " + line); }
  std::size_t problems() const { return problems_; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::size_t problems_ = 0;
};

/// Problems of one kind, found entry by entry: the first few are written,
/// the rest counted.
class ProblemGroup {
 public:
  explicit ProblemGroup(Findings& findings) : findings_(findings) {}
  void add(const std::string& line) {
    if (++count_ <= kListedPerKind) findings_.problem(line);
  }
  void close(const std::string& kind) {
    if (count_ > kListedPerKind)
      findings_.problem(format("%zu more entries ", count_ - kListedPerKind) + kind);
  }

 private:
  Findings& findings_;
  std::size_t count_ = 0;
};

bool isBlankOrTab(char byte) { return byte == ' ' || byte == '\t'; }

using Fault = platform::CopyPreview::Fault;
using Writes = platform::CopyPreview::Writes;

/// A fault that every entry can meet: told once, with the first entry that
/// meets it and how many more do.
struct SharedFault {
  std::size_t firstEntry = 0;
  std::string firstText;
  std::size_t more = 0;
};

/// The problem of a command with a line end inside it (an LF in a CR-ended
/// line): the bundled interpreter refuses it whole, and an interpreter that
/// ended the command there would copy onto a file that no word names.
std::optional<std::string> lineEndInside(std::string_view command,
                                         const std::string& shownCommand) {
  if (command.find_first_of("\r\n") == std::string_view::npos) return std::nullopt;
  return " makes a command with a line end inside it, " + shownCommand +
         "; kelvoma-command refuses it (Syntax error) and copies nothing";
}

class Checker {
 public:
  Checker(ListCheckServices& services, std::optional<platform::TimeOfDay> at)
      : services_(services), at_(at) {}

  int run() {
    ByteWatch watch(services_.files);
    ReadList list;
    ListReading reading = readList(watch, at_, list);
    if (reading.failure) return reportFailure(*reading.failure);
    unreadLine_ = reading.unreadLine;

    std::size_t entries = list.lines > 0 ? list.lines - 1 : 0;
    describe(list, entries);
    lookAtBytes(watch, list);
    if (unreadLine_)
      findings_.problem(
          format("line %zu after the count field cannot be read (", unreadLine_->line) +
          errorText(unreadLine_->error) +
          "); runs do not read it while the count is 0, and the lines after it are"
          " not checked");
    DayOfRuns day;
    if (list.entryCount != 0) {
      day = runsOfTheDay(list.entryCount, list.lines, entries);
      lookAtCount(list, entries, day);
      if (day.copies > 0) lookAtInterpreter();
    }
    lookAtEntries(list, entries, day);
    if (findings_.problems() == 0)
      findings_.say("No problems found.");
    else
      findings_.say(format("%zu problem%s found.", findings_.problems(),
                           findings_.problems() == 1 ? "" : "s"));
    std::optional<ErrorNumber> pickError;
    if (at_) pickError = tellPick(list);
    services_.output.write(findings_.text());
    if (findings_.problems() == 0) return 0;
    // Every run, or the run at the time asked about, ends with one error
    // number: the check ends with it, as for a list that cannot be read.
    if (pickError && *pickError != 0) return *pickError;
    if (!at_ && day.quiet == 0 && day.pastEnd == 0 && day.copies > 0 && everyRunEndsWith_ &&
        *everyRunEndsWith_ != 0)
      return *everyRunEndsWith_;
    return kCheckProblemsStatus;
  }

 private:
  std::string shown(std::string_view bytes) const { return shownBytes(bytes, services_.utf8); }
  std::string shownName(std::string_view name) const {
    return shownSystemName(name, services_.utf8);
  }

  int reportFailure(const ReadFailure& failure) {
    std::string where;
    switch (failure.step) {
      case ReadFailure::Step::open:
        where = "cannot be opened";
        break;
      case ReadFailure::Step::count:
        where = failure.error == kInputPastEnd
                    ? "holds no count: it is empty, holds only blanks or starts with Ctrl-Z"
                    : "has a count field that cannot be read";
        break;
      case ReadFailure::Step::line:
        where = format("cannot be read at line %zu after the count field", failure.line);
        break;
    }
    findings_.say(std::string(kListFileName) + " " + where + ": " + errorText(failure.error) +
                  ", as a run reports it.");
    services_.output.write(findings_.text());
    return failure.error;
  }

  void describe(const ReadList& list, std::size_t entries) {
    findings_.say(std::string(kListFileName) + ", as a run reads it:");
    findings_.say("  count        " + numberText(list.entryCount));
    findings_.say(format("  entry lines  %zu", entries));
    findings_.say("  destination  " +
                  (list.lines > 0 ? shown(list.lastLine) : "none: no line follows the count"));
  }

  void lookAtBytes(const ByteWatch& watch, const ReadList& list) {
    if (const char* mark = watch.byteOrderMark())
      findings_.problem(std::string("the list starts with a ") + mark +
                        " byte-order mark; it is read as part of the count field, which then"
                        " reads as " +
                        numberText(list.entryCount) + ": save the list without it");
    if (watch.loneLineFeeds() > 0)
      findings_.problem(
          format("%" PRIu64 " line end%s a lone LF (a list saved with Unix line ends?); a line"
                 " ends only at CR or CR LF, so the lines on either side of each lone LF are"
                 " read as one: save the list with CR LF line ends",
                 watch.loneLineFeeds(), watch.loneLineFeeds() == 1 ? " is" : "s are"));
  }

  void lookAtCount(const ReadList& list, std::size_t entries, const DayOfRuns& day) {
    std::size_t neverPicked = 0, firstNeverPicked = 0;
    for (std::size_t k = 1; k <= entries; ++k)
      if (!day.picked[k] && neverPicked++ == 0) firstNeverPicked = k;
    std::string unpicked;
    if (neverPicked > 0)
      unpicked = format("%zu of the %zu entries %s never picked (the first is entry %zu)",
                        neverPicked, entries, neverPicked == 1 ? "is" : "are", firstNeverPicked);

    if (static_cast<double>(list.entryCount) == static_cast<double>(entries)) {
      // Every time of day gives one of at most 65,536 draws.
      if (neverPicked > 0) findings_.note(unpicked + ": a run draws one of 65,536 choices");
      return;
    }
    std::vector<std::string> parts;
    if (day.quiet > 0) parts.push_back(percentOfDay(day.quiet) + " end quietly with no copy");
    if (day.pastEnd > 0)
      parts.push_back(percentOfDay(day.pastEnd) + " end with " + errorText(kInputPastEnd));
    std::string line = "the count is " + numberText(list.entryCount) +
                       format(" but %zu entry line%s follow%s: ", entries, entries == 1 ? "" : "s",
                              entries == 1 ? "s" : "");
    if (parts.empty()) {
      // Every run copies an entry: harmless, if not what was meant.
      if (neverPicked == 0)
        line += format("runs pick every entry, but not all equally often: the count should be %zu",
                       entries);
      findings_.note(line + unpicked);
      return;
    }
    line += "of the runs over a day, " + parts[0];
    if (parts.size() > 1) line += ", and " + parts[1];
    if (neverPicked > 0) line += "; ";
    findings_.problem(line + unpicked);
  }

  /// The interpreter a run starts: COMSPEC, or kelvoma-command beside kelvoma.
  void lookAtInterpreter() {
    if (services_.processes == nullptr) return;
    const std::string path = interpreterPathOf(*services_.processes);
    std::optional<ErrorNumber> error = services_.processes->startError(path);
    if (!error || *error == 0) return;
    interpreterError_ = *error;
    bool fromComspec = false;
    for (const std::string& entry : services_.processes->environment())
      if (entry.starts_with("COMSPEC=")) fromComspec = true;
    findings_.problem("the interpreter " + shown(path) +
                      (fromComspec ? ", which COMSPEC names," : ", beside kelvoma,") +
                      " cannot be started: every run that copies ends with " + errorText(*error));
  }

  /// The error number a run that picks `entry` ends with before its copy:
  /// 0 when it has the interpreter run the command.
  ErrorNumber runErrorFor(std::size_t entryBytes, std::size_t destinationBytes) const {
    if (kCopyVerb.size() + entryBytes + destinationBytes > kMaxTextLength)
      return kIllegalFunctionCall;
    if (kCopyVerb.size() + entryBytes + destinationBytes > kMaxCommandLength)
      return kIllegalFunctionCall;
    return interpreterError_;
  }

  void lookAtEntries(const ReadList& list, std::size_t entries, const DayOfRuns& day) {
    if (list.entryCount == 0) {
      findings_.problem("the count is 0: every run ends at once, with no report and no copy");
      return;
    }
    if (list.entries.size() < entries)
      findings_.note(format("entries after the first %zu are counted but not checked one by one",
                            list.entries.size()));
    const std::string_view destination = list.lastLine;
    ProblemGroup joined(findings_), overflow(findings_), tooLong(findings_);
    for (std::size_t k = 1; k <= list.entries.size(); ++k) {
      if (!day.picked[k]) continue;  // no run ever copies it
      const Text& entry = list.entries[k - 1];
      std::string name = format("entry %zu, ", k) + shown(entry) + ",";
      const ErrorNumber runError = runErrorFor(entry.size(), destination.size());
      if (!everyRunEndsWith_ || *everyRunEndsWith_ != runError)
        everyRunEndsWith_ = everyRunEndsWith_ ? 0 : runError;
      const std::size_t size = kCopyVerb.size() + entry.size() + destination.size();
      if (size > kMaxTextLength) {
        // The join itself fails, before the report is written.
        overflow.add(name +
                     format(" and the destination make a command of %zu bytes, more than"
                            " %zu: a run that picks it ends with ",
                            size, kMaxTextLength) +
                     errorText(kIllegalFunctionCall) + ", reported as " +
                     shown(overflowReport(entry.size())));
        continue;
      }
      Text command = copyCommandText(entry, destination);
      if (!entry.empty() && !destination.empty() && !isBlankOrTab(entry.back()) &&
          !isBlankOrTab(destination.front()))
        joined.add(name +
                   " and the destination join without a blank between them: the"
                   " command is " +
                   shown(command));
      if (command.size() > kMaxCommandLength) {
        // The interpreter never sees it.
        tooLong.add(name +
                    format(" makes a command of %zu bytes, more than %zu: a run that"
                           " picks it ends with ",
                           command.size(), kMaxCommandLength) +
                    errorText(kIllegalFunctionCall));
        continue;
      }
      if (std::optional<std::string> problem = lineEndInside(command, shown(command))) {
        refused_.add(name + *problem);
        continue;
      }
      platform::CopyPreview preview = services_.copies.preview(command);
      if (preview.planned)
        lookAtPlan(k, name, entry.size(), preview);
      else
        lookWithoutPlan(name, command, preview);
    }
    const std::string interpreter = services_.copies.interpreterName();
    joined.close("join the destination without a blank");
    overflow.close("make commands longer than 32,767 bytes");
    tooLong.close(format("make commands longer than %zu bytes", kMaxCommandLength));
    refused_.close("make copies " + interpreter + " refuses");
    missing_.close("name sources that cannot be read");
    for (const auto& [text, shared] : shared_) {
      std::string line = shared.firstText;
      if (shared.more > 0)
        line += format(" (and for %zu more entr%s)", shared.more, shared.more == 1 ? "y" : "ies");
      findings_.problem(line);
    }
    if (targetSeen_) lookAtTarget(targetPreview_);
  }

  /// The report line of a run whose command passes the longest string: the
  /// join of the entry, or of the destination after it.
  static std::string overflowReport(std::size_t entryBytes) {
    const std::uint16_t where =
        kCopyVerb.size() + entryBytes > kMaxTextLength ? site::joinEntry : site::joinDestination;
    return errorReportLine(kIllegalFunctionCall, kCodeGroup, where);
  }

  /// What a drive letter in a fault's name stands for.
  std::string driveText(const Fault& fault) const {
    if (fault.drive == 0) return "";
    const std::string variable = std::string("KELVOMA_DRIVE_") + fault.drive;
    const std::string drive = std::string(1, fault.drive) + ":";
    switch (fault.driveMap) {
      case Fault::Drive::mapped:
        return " (drive " + drive + " is " + shown(fault.driveValue) + ")";
      case Fault::Drive::unset:
        return " (drive " + drive + " maps to no directory: " + variable + " is not set)";
      case Fault::Drive::empty:
        return " (drive " + drive + " maps to no directory: " + variable + " is empty)";
      case Fault::Drive::notAbsolute:
        return " (drive " + drive + " maps to no directory: " + variable + " is " +
               shown(fault.driveValue) + ", which is not an absolute directory)";
    }
    return "";
  }

  /// Why a destination is refused, where the interpreter's message does not say.
  std::string reasonText(const Fault& fault) const {
    const std::string at = shown(fault.reasonPath);
    switch (fault.reason) {
      case Fault::Reason::none:
        return "";
      case Fault::Reason::directoryNotWritable:
        return "; the copy makes a new file in the directory " + at + ", which it may not write";
      case Fault::Reason::directoryKeepsNames:
        return "; the directory " + at +
               " is append-only or immutable: no new file can take the old one's name";
      case Fault::Reason::fileNotWritable:
        return "; " + at + " may not be written";
      case Fault::Reason::fileLocked:
        return "; " + at + " is append-only or immutable";
      case Fault::Reason::stickyDirectory:
        return "; " + at +
               " belongs to another user, in a sticky directory others may write, where the"
               " system refuses it";
      case Fault::Reason::ownerNotKept:
        return "; a new file in place of " + at + " could not keep its owner and group";
      case Fault::Reason::attributesNotKept:
        return "; a new file in place of " + at + " could not keep its extended attributes";
      case Fault::Reason::isDirectory:
        return "; " + at + " is a directory";
    }
    return "";
  }

  /// Which line of the list a fault's word comes from.
  enum class Line : std::uint8_t { entry, destination, both, none };
  static Line lineOf(const Fault& fault, std::size_t entryBytes) {
    if (fault.start == fault.end) return Line::none;
    const std::size_t entryEnd = kCopyVerb.size() + entryBytes;
    if (fault.end <= entryEnd) return Line::entry;
    if (fault.start >= entryEnd) return Line::destination;
    return Line::both;
  }

  void shareFault(const std::string& key, std::size_t entry, std::string text) {
    auto found = std::find_if(shared_.begin(), shared_.end(),
                              [&](const auto& item) { return item.first == key; });
    if (found == shared_.end()) found = shared_.insert(shared_.end(), {key, SharedFault()});
    SharedFault& shared = found->second;
    if (shared.firstEntry == 0) {
      shared.firstEntry = entry;
      shared.firstText = std::move(text);
    } else {
      ++shared.more;
    }
  }

  /// An entry as the interpreter's own plan of its copy finds it.
  void lookAtPlan(std::size_t k, const std::string& name, std::size_t entryBytes,
                  const platform::CopyPreview& preview) {
    const std::string interpreter = services_.copies.interpreterName();
    for (const Fault& fault : preview.faults) {
      const std::string ends =
          ": " + interpreter + " ends with " + shown(fault.message) + reasonText(fault);
      const Line line = lineOf(fault, entryBytes);
      const std::string what = shown(fault.name) + driveText(fault);
      if (line == Line::destination) {
        // The destination line's own fault: the same for every entry.
        shareFault(
            "d" + fault.message, k,
            "the destination line gives " +
                std::string(fault.part == Fault::Part::destination ? "the name " : "the word ") +
                what + ends + format(" (first with entry %zu)", k));
        continue;
      }
      switch (fault.part) {
        case Fault::Part::words:
          // No word: a copy without names, or a command that is no one line.
          refused_.add((fault.name.empty() && line == Line::none
                            ? name.substr(0, name.size() - 1)
                            : name + " gives copy the word " + what) +
                       ends);
          break;
        case Fault::Part::source:
          missing_.add(name + " names " + what + ends);
          break;
        case Fault::Part::destination:
          shareFault("e" + fault.message, k,
                     name + " with the destination " +
                         (fault.name.empty() ? std::string("left out") : what) + ends);
          break;
      }
    }
    if (!preview.faults.empty()) return;
    const std::string target = shownName(preview.writesName);
    switch (preview.writes) {
      case Writes::fifo:
        shareFault("w" + preview.writesName, k,
                   "the destination " + target +
                       " is a FIFO: the copy is made only while a reader has it open; with"
                       " none, " +
                       interpreter + " ends with \"Not ready writing device\"");
        break;
      case Writes::device:
        shareFault("w" + preview.writesName, k,
                   "the destination " + target +
                       " is a device: only a write can tell whether it takes the copy");
        break;
      case Writes::linkToNoFile:
        shareFault("w" + preview.writesName, k,
                   "the destination " + target +
                       " is a link to no file: only the copy's own open can tell whether the"
                       " system lets it make the file there");
        break;
      case Writes::printer:
        // The spooler is asked only when the copy is made: one with no
        // default destination, or no scheduler, refuses the job then.
        shareFault("wPRN", k,
                   std::string("the destination is the printer (PRN, LPT1 to LPT3): only the") +
                       " print spooler (lp) can tell, when the copy"
                       " is made, whether it takes the job; when it refuses, " +
                       interpreter + " ends with \"Not ready writing device\"");
        break;
      case Writes::unknown:
      case Writes::newFile:
      case Writes::replacesFile:
      case Writes::overwritesFile:
      case Writes::openDescriptor:
      case Writes::discards:
      case Writes::standardOutput:
        break;
    }
  }

  /// An entry as a backend without the interpreter's plan previews it.
  void lookWithoutPlan(const std::string& name, const Text& command,
                       const platform::CopyPreview& preview) {
    const std::string interpreter = services_.copies.interpreterName();
    {
      switch (preview.names) {
        case platform::CopyPreview::Names::none:
          refused_.add(name + " makes a copy without names; " + interpreter +
                       " refuses it (Required parameter missing)");
          return;
        case platform::CopyPreview::Names::tooMany:
          refused_.add(name + " makes a copy of more names than a source and a destination, " +
                       shown(command) + "; " + interpreter + " refuses it (Too many parameters)");
          return;
        case platform::CopyPreview::Names::invalidSwitch:
          refused_.add(name + " gives copy the switch " + shown(preview.word) +
                       ", which it does not know; " + interpreter + " refuses it (Invalid switch)");
          return;
        case platform::CopyPreview::Names::sourceAndDestination:
          break;
      }
      if (preview.source == platform::CopyPreview::Source::missing)
        missing_.add(name + " names " + shown(preview.sourceName) + ", which " + interpreter +
                     " does not find from the current directory");
      else if (preview.source == platform::CopyPreview::Source::ambiguous)
        missing_.add(name + " names " + shown(preview.sourceName) +
                     ", which several files equal without regard to case; " + interpreter +
                     " takes none of them");
      else if (preview.source == platform::CopyPreview::Source::unmappedDrive)
        missing_.add(name + " names " + shown(preview.sourceName) +
                     ", on a drive that no KELVOMA_DRIVE_ variable maps (Invalid drive"
                     " specification)");
      else if (preview.source == platform::CopyPreview::Source::unreadable)
        missing_.add(name + " names " + shown(preview.sourceName) +
                     ", which cannot be read or is not a file");
      if (!targetSeen_ && preview.target != platform::CopyPreview::Target::writable) {
        targetSeen_ = true;
        targetPreview_ = preview;
      }
    }
  }

  void lookAtTarget(const platform::CopyPreview& preview) {
    switch (preview.target) {
      case platform::CopyPreview::Target::directoryMissing:
        findings_.problem("the destination's directory " + shown(preview.targetDirectory) +
                          " does not exist");
        break;
      case platform::CopyPreview::Target::directoryNotWritable:
        findings_.problem("the destination's directory " + shown(preview.targetDirectory) +
                          " cannot be written: the copy puts a new file there and renames it"
                          " over " +
                          shown(preview.targetName));
        break;
      case platform::CopyPreview::Target::notWritable:
        findings_.problem("the destination " + shown(preview.targetName) + " cannot be written");
        break;
      case platform::CopyPreview::Target::unmappedDrive:
        findings_.problem("the destination " + shown(preview.targetName) +
                          " is on a drive that no KELVOMA_DRIVE_ variable maps (Invalid drive"
                          " specification)");
        break;
      case platform::CopyPreview::Target::writable:
        break;
    }
  }

  /// Tells the run at the time asked about; returns the error number it ends
  /// with (0 when it ends quietly or has the interpreter run its command).
  ErrorNumber tellPick(const ReadList& list) {
    std::string when = "At " + timeText(*at_) + " a run ";
    if (list.entryCount == 0) {
      findings_.say(when + "ends at once: the count is 0.");
      return 0;
    }
    float pick = pickAt(*at_, list.entryCount);
    switch (runEndFor(pick, list.lines)) {
      case RunEnd::quiet:
        findings_.say(when + "draws " + numberText(pick) +
                      ", which is no entry line: it ends quietly, with no copy.");
        return 0;
      case RunEnd::pastEnd:
        findings_.say(when + "picks line " + numberText(pick) +
                      ", the last line, so no destination line follows: it ends with " +
                      errorText(kInputPastEnd) + ".");
        return kInputPastEnd;
      case RunEnd::copies:
        break;
    }
    const Text entry = list.pickedLine.value_or(Text());
    const std::size_t size = kCopyVerb.size() + entry.size() + list.lastLine.size();
    if (size > kMaxTextLength) {
      findings_.say(
          when + "picks entry " + numberText(pick) + ", " + shown(entry) +
          format(", whose command of %zu bytes passes %zu: it ends with ", size, kMaxTextLength) +
          errorText(kIllegalFunctionCall) + " before its report, reported as");
      findings_.say("  " + shown(overflowReport(entry.size())));
      return kIllegalFunctionCall;
    }
    const Text command = copyCommandText(entry, list.lastLine);
    const bool tooLong = command.size() > kMaxCommandLength;
    findings_.say(when + "picks entry " + numberText(pick) + ", " + shown(entry) +
                  (tooLong ? ", and builds the command" : ", and has the interpreter run"));
    findings_.say("  " + shown(command));
    if (tooLong) {
      findings_.say(
          format("of %zu bytes, more than %zu: the run prints its report, then ends with ",
                 command.size(), kMaxCommandLength) +
          errorText(kIllegalFunctionCall) + " without running it.");
      return kIllegalFunctionCall;
    }
    if (interpreterError_ != 0) {
      findings_.say("which cannot be started: the run ends with " + errorText(interpreterError_) +
                    ".");
      return interpreterError_;
    }
    platform::CopyPreview preview = services_.copies.preview(command);
    if (!preview.planned) return 0;
    const std::string interpreter = services_.copies.interpreterName();
    if (!preview.faults.empty()) {
      findings_.say("which " + interpreter + " ends with " + shown(preview.faults.front().message) +
                    ", copying nothing: the run ends with status 3.");
    } else {
      // The files it reads, as found: a name may be found in another case,
      // or as its code page 437 reading.
      std::string reads;
      for (const std::string& name : preview.readsNames)
        reads += (reads.empty() ? "reads " : " + ") + shownName(name);
      if (!reads.empty()) reads += " and ";
      const std::string target = shownName(preview.writesName);
      std::string does;
      switch (preview.writes) {
        case Writes::fifo:
        case Writes::device:
        case Writes::linkToNoFile:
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
      findings_.say("which " + reads + does + ".");
    }
    return 0;
  }

  ListCheckServices& services_;
  std::optional<platform::TimeOfDay> at_;
  Findings findings_;
  /// A line a run with a count of 0 never reads, which the check could not.
  std::optional<ReadFailure> unreadLine_;
  /// The error a start of the interpreter ends with, 0 when it starts.
  ErrorNumber interpreterError_ = 0;
  /// The error number every picked entry's run ends with (0: none, or not
  /// all the same); unset before the first entry.
  std::optional<ErrorNumber> everyRunEndsWith_;
  ProblemGroup refused_{findings_};
  ProblemGroup missing_{findings_};
  /// In the order they were first met.
  std::vector<std::pair<std::string, SharedFault>> shared_;
  bool targetSeen_ = false;
  platform::CopyPreview targetPreview_;
};

}  // namespace

int checkList(ListCheckServices& services, std::optional<platform::TimeOfDay> at) {
  return Checker(services, at).run();
}

}  // namespace kelvoma
