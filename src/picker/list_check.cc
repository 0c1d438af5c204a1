#include "picker/list_check.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <new>
#include <span>
#include <vector>

#include "common/visible_bytes.h"
#include "picker/copy_command.h"
#include "picker/count_field.h"
#include "picker/day_of_runs.h"
#include "picker/list_channel.h"
#include "picker/main_sequence.h"
#include "platform/cp437.h"
#include "runtime/errors.h"
#include "runtime/runtime.h"

namespace kelvoma {
namespace {

/// Entries whose text is kept for the checks of each entry; a longer list is
/// counted to its end, and its later entries are not checked one by one.
constexpr std::size_t kKeptEntryBytes = 64 * 1024 * 1024;
/// Problems of one kind listed one by one; the rest are counted.
constexpr std::size_t kListedPerKind = 10;

/// Passes every call on to the real files and looks at the bytes the reader
/// gets, up to the first 26 (the end of the data): the line ends the reader
/// does not take as line ends, and a byte-order mark at the start.
class ByteWatch final : public platform::Files {
 public:
  explicit ByteWatch(platform::Files& files) : files_(files) {}

  platform::OpenResult openForReading(std::string_view name) override {
    return files_.openForReading(name);
  }
  platform::ReadResult read(int handle, std::span<std::uint8_t> into) override {
    platform::ReadResult result = files_.read(handle, into);
    if (result.error == 0) look(into.first(result.count));
    return result;
  }
  platform::ErrorNumber close(int handle) override { return files_.close(handle); }

  /// LF bytes that do not come directly after a CR.
  std::uint64_t loneLineFeeds() const { return loneLineFeeds_; }
  /// "UTF-8", "UTF-16" or null: the byte-order mark the data starts with.
  const char* byteOrderMark() const {
    auto startsWith = [&](std::initializer_list<std::uint8_t> mark) {
      return start_.size() >= mark.size() && std::equal(mark.begin(), mark.end(), start_.begin());
    };
    if (startsWith({0xEF, 0xBB, 0xBF})) return "UTF-8";
    if (startsWith({0xFF, 0xFE}) || startsWith({0xFE, 0xFF})) return "UTF-16";
    return nullptr;
  }

 private:
  void look(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) {
      if (ended_) return;
      if (byte == 26) {
        ended_ = true;
        return;
      }
      if (start_.size() < 3) start_.push_back(byte);
      if (byte == 10 && previous_ != 13) ++loneLineFeeds_;
      previous_ = byte;
    }
  }

  platform::Files& files_;
  std::vector<std::uint8_t> start_;
  std::uint64_t loneLineFeeds_ = 0;
  int previous_ = -1;
  bool ended_ = false;
};

std::string format(const char* pattern, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

/// The share of a day's runs, to a tenth of a percent; a share that rounds
/// to 0% or 100% but is not is said so, so that "0.0%" never hides a run
/// that fails.
std::string percentOfDay(std::uint64_t runs) {
  const double share = 100.0 * static_cast<double>(runs) / kHundredthsPerDay;
  if (runs > 0 && share < 0.05) return "under 0.1%";
  if (runs < kHundredthsPerDay && share >= 99.95) return "over 99.9%";
  return format("%.1f%%", share);
}

std::string numberText(float value) { return format("%.9g", static_cast<double>(value)); }

std::string timeText(const platform::TimeOfDay& time) {
  return format("%02d:%02d:%02d.%02d", time.hour, time.minute, time.second, time.hundredths);
}

std::string errorText(ErrorNumber number) {
  return format("error %d \"", number) + std::string(messageText(number)) + "\"";
}

/// The list as the checker read it.
struct ReadList {
  float entryCount = 0;
  std::size_t lines = 0;      ///< L: the lines after the count field
  std::vector<Text> entries;  ///< the first entry lines, as far as they were kept
  Text lastLine;
  std::optional<Text> pickedLine;  ///< the line the --at pick lands on
};

/// Where reading stood when an error came.
struct ReadFailure {
  ErrorNumber error = 0;
  enum class Step : std::uint8_t { open, count, line } step = Step::open;
  std::size_t line = 0;
};

/// The problems found, in the order they are written, and the lines that
/// describe the list.
class Findings {
 public:
  void say(std::string line) { text_ += line + "\n"; }
  void problem(std::string line) {
    ++problems_;
    say("problem: " + line);
  }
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
  void add(std::string line) {
    if (++count_ <= kListedPerKind) findings_.problem(std::move(line));
  }
  void close(const std::string& kind) {
    if (count_ > kListedPerKind)
      findings_.problem(format("%zu more entries ", count_ - kListedPerKind) + kind);
  }

 private:
  Findings& findings_;
  std::size_t count_ = 0;
};

bool isSeparator(char byte) { return byte == ' ' || byte == '\t'; }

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
    std::optional<ReadFailure> failure = read(watch, list);
    if (failure) return reportFailure(*failure);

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
    }
    lookAtEntries(list, entries, day);
    if (findings_.problems() == 0)
      findings_.say("No problems found.");
    else
      findings_.say(format("%zu problem%s found.", findings_.problems(),
                           findings_.problems() == 1 ? "" : "s"));
    if (at_) tellPick(list);
    services_.output.write(findings_.text());
    return findings_.problems() == 0 ? 0 : kCheckProblemsStatus;
  }

 private:
  std::string shown(std::string_view bytes) const { return shownBytes(bytes, services_.utf8); }

  std::optional<ReadFailure> read(platform::Files& files, ReadList& list) {
    ReadFailure failure;
    try {
      ListChannelTable channels(files);
      channels.openForInput(kListFileName, kListChannel);
      ListChannel& channel = channels.channel(kListChannel);
      failure.step = ReadFailure::Step::count;
      list.entryCount = readCountField(channel);
      std::optional<float> pick;
      if (at_ && list.entryCount != 0) pick = pickAt(*at_, list.entryCount);
      failure.step = ReadFailure::Step::line;
      std::size_t kept = 0;
      while (!channel.endOfFile()) {
        failure.line = list.lines + 1;
        std::string_view line = channel.readLine();
        ++list.lines;
        if (pick && static_cast<double>(*pick) == static_cast<double>(list.lines))
          list.pickedLine = Text(line);
        // The last line read is the destination; every line before it is
        // an entry, kept while the budget lasts.
        const std::size_t cost = sizeof(Text) + list.lastLine.size();
        if (list.lines > 1 && kept + cost <= kKeptEntryBytes &&
            list.entries.size() == list.lines - 2) {
          kept += cost;
          list.entries.push_back(std::move(list.lastLine));
        }
        list.lastLine.assign(line);
      }
      channels.closeChannel(kListChannel);
    } catch (const EndOfRun& end) {
      failure.error = end.kind == EndOfRun::Kind::error ? end.error : kOutOfMemory;
      // With a count of 0 a run reads no line, so a line that cannot be read
      // does not end it: the check goes on with the lines before it.
      if (failure.step == ReadFailure::Step::line && list.entryCount == 0) {
        unreadLine_ = failure;
        return std::nullopt;
      }
      return failure;
    } catch (const std::bad_alloc&) {
      failure.error = kOutOfMemory;
      return failure;
    }
    return std::nullopt;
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
      if (neverPicked > 0)
        findings_.say("note: " + unpicked + ": a run draws one of 65,536 choices");
      return;
    }
    std::vector<std::string> parts;
    if (day.quiet > 0) parts.push_back(percentOfDay(day.quiet) + " end quietly with no copy");
    if (day.pastEnd > 0)
      parts.push_back(percentOfDay(day.pastEnd) + " end with " + errorText(kInputPastEnd));
    std::string line = "the count is " + numberText(list.entryCount) +
                       format(" but %zu entry line%s follow%s: ", entries, entries == 1 ? "" : "s",
                              entries == 1 ? "s" : "");
    if (!parts.empty()) {
      line += "of the runs over a day, " + parts[0];
      if (parts.size() > 1) line += ", and " + parts[1];
      if (neverPicked > 0) line += "; ";
    }
    if (parts.empty() && neverPicked == 0)
      line += format("runs pick every entry, but not all equally often: the count should be %zu",
                     entries);
    findings_.problem(line + unpicked);
  }

  void lookAtEntries(const ReadList& list, std::size_t entries, const DayOfRuns& day) {
    if (list.entryCount == 0) {
      findings_.problem("the count is 0: every run ends at once, with no report and no copy");
      return;
    }
    if (list.entries.size() < entries)
      findings_.say(
          format("note: entries after the first %zu are counted but not checked one"
                 " by one",
                 list.entries.size()));
    const std::string_view destination = list.lastLine;
    ProblemGroup joined(findings_), tooLong(findings_), refused(findings_), missing(findings_);
    std::optional<platform::CopyPreview::Target> targetSeen;
    platform::CopyPreview targetPreview;
    const std::string interpreter = services_.copies.interpreterName();
    for (std::size_t k = 1; k <= list.entries.size(); ++k) {
      if (!day.picked[k]) continue;  // no run ever copies it
      const Text& entry = list.entries[k - 1];
      Text command = copyCommandText(entry, destination);
      std::string name = format("entry %zu, ", k) + shown(entry) + ",";
      if (!entry.empty() && !destination.empty() && !isSeparator(entry.back()) &&
          !isSeparator(destination.front()))
        joined.add(name +
                   " and the destination join without a blank between them: the"
                   " command is " +
                   shown(command));
      if (command.size() > kMaxCommandLength)
        tooLong.add(name +
                    format(" makes a command of %zu bytes, more than %zu: a run that"
                           " picks it ends with ",
                           command.size(), kMaxCommandLength) +
                    errorText(kIllegalFunctionCall));
      if (std::optional<std::string> problem = lineEndInside(command, shown(command))) {
        refused.add(name + *problem);
        continue;
      }
      platform::CopyPreview preview = services_.copies.preview(command);
      switch (preview.names) {
        case platform::CopyPreview::Names::none:
          refused.add(name + " makes a copy without names; " + interpreter +
                      " refuses it (Required parameter missing)");
          continue;
        case platform::CopyPreview::Names::tooMany:
          refused.add(name + " makes a copy of more names than a source and a destination, " +
                      shown(command) + "; " + interpreter + " refuses it (Too many parameters)");
          continue;
        case platform::CopyPreview::Names::invalidSwitch:
          refused.add(name + " gives copy the switch " + shown(preview.word) +
                      ", which it does not know; " + interpreter + " refuses it (Invalid switch)");
          continue;
        case platform::CopyPreview::Names::sourceAndDestination:
          break;
      }
      if (preview.source == platform::CopyPreview::Source::missing)
        missing.add(name + " names " + shown(preview.sourceName) + ", which " + interpreter +
                    " does not find from the current directory");
      else if (preview.source == platform::CopyPreview::Source::ambiguous)
        missing.add(name + " names " + shown(preview.sourceName) +
                    ", which several files equal without regard to case; " + interpreter +
                    " takes none of them");
      else if (preview.source == platform::CopyPreview::Source::unmappedDrive)
        missing.add(name + " names " + shown(preview.sourceName) +
                    ", on a drive that no KELVOMA_DRIVE_ variable maps (Invalid drive"
                    " specification)");
      else if (preview.source == platform::CopyPreview::Source::unreadable)
        missing.add(name + " names " + shown(preview.sourceName) +
                    ", which cannot be read or is not a file");
      if (!targetSeen && preview.target != platform::CopyPreview::Target::writable) {
        targetSeen = preview.target;
        targetPreview = preview;
      }
    }
    joined.close("join the destination without a blank");
    tooLong.close("make commands longer than 124 bytes");
    refused.close("make copies " + interpreter + " refuses");
    missing.close("name sources that cannot be read");
    if (targetSeen) lookAtTarget(targetPreview);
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

  void tellPick(const ReadList& list) {
    std::string when = "At " + timeText(*at_) + " a run ";
    if (list.entryCount == 0) {
      findings_.say(when + "ends at once: the count is 0.");
      return;
    }
    float pick = pickAt(*at_, list.entryCount);
    switch (runEndFor(pick, list.lines)) {
      case RunEnd::quiet:
        findings_.say(when + "draws " + numberText(pick) +
                      ", which is no entry line: it ends quietly, with no copy.");
        return;
      case RunEnd::pastEnd:
        findings_.say(when + "picks line " + numberText(pick) +
                      ", the last line, so no destination line follows: it ends with " +
                      errorText(kInputPastEnd) + ".");
        return;
      case RunEnd::copies:
        break;
    }
    const Text entry = list.pickedLine.value_or(Text());
    const Text command = copyCommandText(entry, list.lastLine);
    const bool tooLong = command.size() > kMaxCommandLength;
    findings_.say(when + "picks entry " + numberText(pick) + ", " + shown(entry) +
                  (tooLong ? ", and builds the command" : ", and has the interpreter run"));
    findings_.say("  " + shown(command));
    if (tooLong)
      findings_.say(
          format("of %zu bytes, more than %zu: the run prints its report, then ends with ",
                 command.size(), kMaxCommandLength) +
          errorText(kIllegalFunctionCall) + " without running it.");
  }

  ListCheckServices& services_;
  std::optional<platform::TimeOfDay> at_;
  Findings findings_;
  /// A line a run with a count of 0 never reads, which the check could not.
  std::optional<ReadFailure> unreadLine_;
};

}  // namespace

std::string shownBytes(std::string_view bytes, bool utf8) {
  // On a UTF-8 terminal, bytes of 128 and above are shown as the report draws
  // them: as their code page 437 characters.
  std::string drawn;
  if (utf8) {
    for (char c : bytes) {
      auto byte = static_cast<std::uint8_t>(c);
      if (byte < 128)
        drawn += c;
      else
        platform::appendCp437AsUtf8(drawn, byte);
    }
    bytes = drawn;
  }
  return "\"" + visibleBytes(bytes, utf8) + "\"";
}

int checkList(ListCheckServices& services, std::optional<platform::TimeOfDay> at) {
  return Checker(services, at).run();
}

}  // namespace kelvoma
