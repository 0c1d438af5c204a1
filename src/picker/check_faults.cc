#include "picker/check_faults.h"

#include <cstdint>
#include <utility>

#include "picker/check_wording.h"
#include "picker/copy_command.h"

namespace kelvoma {
namespace {

using Fault = platform::CopyPreview::Fault;
using Writes = platform::CopyPreview::Writes;

/// Which line of the list a fault's word comes from.
enum class Line : std::uint8_t { entry, destination, both, none };

Line lineOf(const Fault& fault, std::size_t entryBytes) {
  if (fault.start == fault.end) return Line::none;
  const std::size_t entryEnd = kCopyVerb.size() + entryBytes;
  if (fault.end <= entryEnd) return Line::entry;
  if (fault.start >= entryEnd) return Line::destination;
  return Line::both;
}

}  // namespace

CopyFaultWording::CopyFaultWording(Findings& findings, std::string interpreter, bool utf8)
    : findings_(findings), interpreter_(std::move(interpreter)), utf8_(utf8) {}

std::string CopyFaultWording::shown(std::string_view bytes) const {
  return shownBytes(bytes, utf8_);
}

std::string CopyFaultWording::shownName(std::string_view name) const {
  return shownSystemName(name, utf8_);
}

bool CopyFaultWording::lineEndInside(const std::string& name, std::string_view command) {
  if (command.find_first_of("\r\n") == std::string_view::npos) return false;
  refused_.add(name + " makes a command with a line end inside it, " + shown(command) +
               "; kelvoma-command refuses it (Syntax error) and copies nothing");
  return true;
}

/// What a drive letter in a fault's name stands for.
std::string CopyFaultWording::driveText(const Fault& fault) const {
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
std::string CopyFaultWording::reasonText(const Fault& fault) const {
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

void CopyFaultWording::planned(std::size_t k, const std::string& name, std::size_t entryBytes,
                               const platform::CopyPreview& preview) {
  for (const Fault& fault : preview.faults) {
    const std::string ends =
        ": " + interpreter_ + " ends with " + shown(fault.message) + reasonText(fault);
    const Line line = lineOf(fault, entryBytes);
    const std::string what = shown(fault.name) + driveText(fault);
    if (line == Line::destination) {
      // The destination line's own fault: the same for every entry.
      shared_.add(
          SharedKind::destinationLine, fault.message, k,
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
        shared_.add(SharedKind::destinationName, fault.message, k,
                    name + " with the destination " +
                        (fault.name.empty() ? std::string("left out") : what) + ends);
        break;
    }
  }
  if (!preview.faults.empty()) return;
  const std::string target = shownName(preview.writesName);
  switch (preview.writes) {
    case Writes::fifo:
      shared_.add(SharedKind::writtenFile, preview.writesName, k,
                  "the destination " + target +
                      " is a FIFO: the copy is made only while a reader has it open; with"
                      " none, " +
                      interpreter_ + " ends with \"Not ready writing device\"");
      break;
    case Writes::device:
      shared_.add(SharedKind::writtenFile, preview.writesName, k,
                  "the destination " + target +
                      " is a device: only a write can tell whether it takes the copy");
      break;
    case Writes::linkToNoFile:
      shared_.add(SharedKind::writtenFile, preview.writesName, k,
                  "the destination " + target +
                      " is a link to no file: only the copy's own open can tell whether the"
                      " system lets it make the file there");
      break;
    case Writes::printer:
      // The spooler is asked only when the copy is made: one with no
      // default destination, or no scheduler, refuses the job then.
      shared_.add(SharedKind::printer, "", k,
                  std::string("the destination is the printer (PRN, LPT1 to LPT3): only the") +
                      " print spooler (lp) can tell, when the copy"
                      " is made, whether it takes the job; when it refuses, " +
                      interpreter_ + " ends with \"Not ready writing device\"");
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

void CopyFaultWording::unplanned(const std::string& name, const Text& command,
                                 const platform::CopyPreview& preview) {
  {
    switch (preview.names) {
      case platform::CopyPreview::Names::none:
        refused_.add(name + " makes a copy without names; " + interpreter_ +
                     " refuses it (Required parameter missing)");
        return;
      case platform::CopyPreview::Names::tooMany:
        refused_.add(name + " makes a copy of more names than a source and a destination, " +
                     shown(command) + "; " + interpreter_ + " refuses it (Too many parameters)");
        return;
      case platform::CopyPreview::Names::invalidSwitch:
        refused_.add(name + " gives copy the switch " + shown(preview.word) +
                     ", which it does not know; " + interpreter_ + " refuses it (Invalid switch)");
        return;
      case platform::CopyPreview::Names::sourceAndDestination:
        break;
    }
    if (preview.source == platform::CopyPreview::Source::missing)
      missing_.add(name + " names " + shown(preview.sourceName) + ", which " + interpreter_ +
                   " does not find from the current directory");
    else if (preview.source == platform::CopyPreview::Source::ambiguous)
      missing_.add(name + " names " + shown(preview.sourceName) +
                   ", which several files equal without regard to case; " + interpreter_ +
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

void CopyFaultWording::tellTarget(const platform::CopyPreview& preview) {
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
void CopyFaultWording::close() {
  refused_.close("make copies " + interpreter_ + " refuses");
  missing_.close("name sources that cannot be read");
  shared_.tell(findings_);
  if (targetSeen_) tellTarget(targetPreview_);
}

}  // namespace kelvoma
