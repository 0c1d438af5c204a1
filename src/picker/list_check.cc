#include "picker/list_check.h"

#include <cinttypes>
#include <optional>
#include <string>

#include "common/cmd_operators.h"
#include "common/visible_bytes.h"
#include "picker/byte_watch.h"
#include "picker/check_cmd_operators.h"
#include "picker/check_count.h"
#include "picker/check_faults.h"
#include "picker/check_findings.h"
#include "picker/check_interpreter.h"
#include "picker/check_lengths.h"
#include "picker/check_pick.h"
#include "picker/check_wording.h"
#include "picker/copy_command.h"
#include "picker/day_of_runs.h"
#include "picker/list_read.h"
#include "picker/main_sequence.h"
#include "runtime/errors.h"
#include "runtime/runtime.h"

namespace kelvoma {
namespace {

bool isBlankOrTab(char byte) { return byte == ' ' || byte == '\t'; }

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
    lookAtOwners();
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
      tellCount(findings_, list, entries, day);
      if (day.copies > 0) lookAtInterpreter();
    }
    lookAtEntries(list, entries, day);
    if (findings_.problems() == 0)
      findings_.say("No problems found.");
    else
      findings_.say(format("%zu problem%s found.", findings_.problems(),
                           findings_.problems() == 1 ? "" : "s"));
    std::optional<ErrorNumber> pickError;
    if (at_)
      pickError =
          tellPick(findings_, {services_.copies, services_.utf8, interpreterError_}, *at_, list);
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
  /// The list as the check names it: inside -C's directory when there is one.
  std::string listName() const {
    return visibleBytes(listFileShownAs(services_.directory), services_.utf8);
  }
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
    findings_.say(listName() + " " + where + ": " + errorText(failure.error) +
                  ", as a run reports it.");
    services_.output.write(findings_.text());
    return failure.error;
  }

  void describe(const ReadList& list, std::size_t entries) {
    findings_.say(listName() + ", as a run reads it:");
    findings_.say("  count        " + numberText(list.entryCount));
    findings_.say(format("  entry lines  %zu", entries));
    findings_.say("  destination  " +
                  (list.lines > 0 ? shown(list.lastLine) : "none: no line follows the count"));
  }

  /// Whose list it is: another user, or any user who may write the list or
  /// its directory, decides what runs copy and which file they write.
  void lookAtOwners() {
    const std::string list(kListFileName);
    const std::optional<platform::OtherWriters> file = services_.files.otherWritersOf(list);
    const std::optional<platform::OtherWriters> directory = services_.files.otherWritersOf("");
    const std::string decides = ", who decides what a run copies and which file it writes";
    // A user's name as it stands, its odd bytes in the check's notation.
    const auto user = [this](const std::string& name) {
      const std::string quoted = shown(name);
      return quoted.substr(1, quoted.size() - 2);
    };
    if (file && !file->owner.empty())
      findings_.note(list + " belongs to " + user(file->owner) + decides);
    if (file && file->othersMayWrite)
      findings_.note(list +
                     " may be written by other users, who decide what a run copies and"
                     " which file it writes");
    if (!directory) return;
    // In a sticky directory others cannot replace the user's own list.
    const bool replaceable = !directory->sticky || (file && !file->owner.empty());
    if (!directory->owner.empty())
      findings_.note("the directory holding " + list + " belongs to " + user(directory->owner) +
                     ", who may replace the list");
    if (directory->othersMayWrite && replaceable)
      findings_.note("the directory holding " + list +
                     " may be written by other users, who may replace the list");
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

  /// The interpreter a run starts: COMSPEC, or kelvoma-command beside kelvoma.
  void lookAtInterpreter() {
    if (services_.processes == nullptr) return;
    interpreterError_ = tellInterpreter(findings_, *services_.processes,
                                        services_.copies.interpreterName(), services_.utf8);
  }

  /// The error number a run ends with before its copy, for an entry of
  /// `entryBytes` and a destination of `destinationBytes`: a command too long
  /// to join or to hand over, or an interpreter that cannot be started; 0
  /// when the interpreter is handed the command.
  ErrorNumber runErrorFor(std::size_t entryBytes, std::size_t destinationBytes) const {
    if (commandLengthOf(entryBytes, destinationBytes) != CommandLength::fits)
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
    CopyFaultWording faults(findings_, services_.copies.interpreterName(), services_.utf8);
    if (at_ && list.entryCount != 0) {
      const float pick = pickAt(*at_, list.entryCount);
      if (runEndFor(pick, list.lines) == RunEnd::copies)
        faults.pickedAt(static_cast<std::size_t>(pick), "the run at " + timeText(*at_));
    }
    CmdOperatorWording operators(findings_, services_.copies.readsCmdOperators(), services_.utf8);
    // Looks at entry k; returns the error number its run ends with before
    // the copy (0: the interpreter runs the command).
    const auto lookAtEntry = [&](std::size_t k) -> ErrorNumber {
      const Text& entry = list.entries[k - 1];
      std::string name = format("entry %zu, ", k) + shown(entry) + ",";
      const ErrorNumber runError = runErrorFor(entry.size(), destination.size());
      const CommandLength length = commandLengthOf(entry.size(), destination.size());
      if (length == CommandLength::passesText) {
        // The join itself fails, before the report is written.
        overflow.add(passesTextProblem(name, entry.size(), destination.size(),
                                       shown(overflowReport(entry.size()))));
        return runError;
      }
      Text command = copyCommandText(entry, destination);
      // A command the interpreter is handed is previewed first, so that the
      // entry's names are shown as the files they find.
      platform::CopyPreview preview;
      std::string shownCommand = shown(command);
      if (length == CommandLength::fits) {
        preview = services_.copies.preview(command);
        name = format("entry %zu, ", k) +
               shownAsFound(entry, textAsFound(entry, preview.sourcesFound), services_.utf8) + ",";
        shownCommand =
            shownAsFound(command, textAsFound(command, preview.sourcesFound), services_.utf8);
      }
      if (!entry.empty() && !destination.empty() && !isBlankOrTab(entry.back()) &&
          !isBlankOrTab(destination.front()))
        joined.add(name +
                   " and the destination join without a blank between them: the"
                   " command is " +
                   shownCommand);
      if (length == CommandLength::passesCommand) {
        // The interpreter never sees it.
        tooLong.add(passesCommandProblem(name, command.size()));
        return runError;
      }
      const bool cmd = services_.copies.readsCmdOperators();
      // A second command is never handed to cmd.exe: the copy does not run.
      if (operators.tell(name, entry.size(), cmd ? preview.operators : cmdOperatorsOf(command),
                         preview.writesName))
        return kIllegalFunctionCall;
      faults.tell(k, name, entry.size(), command, preview);
      return runError;
    };
    for (std::size_t k = 1; k <= list.entries.size(); ++k) {
      if (!day.picked[k]) continue;  // no run ever copies it
      const ErrorNumber runError = lookAtEntry(k);
      if (!everyRunEndsWith_ || *everyRunEndsWith_ != runError)
        everyRunEndsWith_ = everyRunEndsWith_ ? 0 : runError;
    }
    joined.close("join the destination without a blank");
    overflow.close("make commands longer than 32,767 bytes");
    tooLong.close(format("make commands longer than %zu bytes", kMaxCommandLength));
    operators.close();
    faults.close();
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
};

}  // namespace

int checkList(ListCheckServices& services, std::optional<platform::TimeOfDay> at) {
  return Checker(services, at).run();
}

}  // namespace kelvoma
