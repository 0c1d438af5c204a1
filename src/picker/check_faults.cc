/*
 * Turns the preview of each entry's copy into findings. tell() takes one entry at a time: a fault
 * is worded with the interpreter's message when it has one and by its kind otherwise, and a copy
 * without faults is looked at for what it writes. Refused copies and unreadable sources go to two
 * groups that write as they are filled; faults that entries can share are held back and told once.
 * close() writes the counts and the shared faults, so it comes after the last tell(), while
 * pickedAt() must come before the tell() of the entry it names.
 */
#include "picker/check_faults.h"

#include <cstdint>
#include <utility>

#include "picker/check_wording.h"
#include "picker/copy_command.h"

namespace kelvoma {
namespace {

using Writes = platform::CopyPreview::Writes;

/// Which line of the list a fault's word comes from.
enum class Line : std::uint8_t { entry, destination, both, none };

// Places a fault by its offsets in the command, where the verb, the entry's bytes and the
// destination line follow each other. With a verb of 5 bytes and an entry of 10, the entry ends at
// 15: a fault from 8 to 15 is the entry's, one from 15 to 20 the destination line's, and one from
// 12 to 18 belongs to both.
Line lineOf(const CopyFault& fault, std::size_t entryBytes) {
  // An empty range stands for no word at all. It has to be tested first, as an empty range at 0
  // would otherwise pass for the entry's.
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

/// What a drive letter in a fault's name stands for.
std::string CopyFaultWording::driveText(const CopyFault& fault) const {
  // Without a drive letter nothing is added, so the result can be put after any name unasked.
  if (fault.drive == 0) return "";
  const std::string variable = std::string("KELVOMA_DRIVE_") + fault.drive;
  const std::string drive = std::string(1, fault.drive) + ":";
  switch (fault.driveMap) {
    case CopyFault::Drive::mapped:
      return " (drive " + drive + " is " + shown(fault.driveValue) + ")";
    case CopyFault::Drive::unset:
      return " (drive " + drive + " maps to no directory: " + variable + " is not set)";
    case CopyFault::Drive::empty:
      return " (drive " + drive + " maps to no directory: " + variable + " is empty)";
    case CopyFault::Drive::notAbsolute:
      return " (drive " + drive + " maps to no directory: " + variable + " is " +
             shown(fault.driveValue) + ", which is not an absolute directory)";
  }
  return "";
}

/// Why a destination is refused, where the interpreter's message does not say.
std::string CopyFaultWording::reasonText(const CopyFault& fault) const {
  const std::string at = shown(fault.reasonPath);
  // Each reason begins with a semicolon because it follows the interpreter's message in the same
  // line; no reason gives an empty text.
  switch (fault.reason) {
    case Refusal::none:
      return "";
    case Refusal::directoryNotWritable:
      return "; the copy makes a new file in the directory " + at + ", which it may not write";
    case Refusal::directoryKeepsNames:
      return "; the directory " + at +
             " is append-only or immutable: no new file can take the old one's name";
    case Refusal::fileNotWritable:
      return "; " + at + " may not be written";
    case Refusal::fileLocked:
      return "; " + at + " is append-only or immutable";
    case Refusal::stickyDirectory:
      return "; " + at +
             " belongs to another user, in a sticky directory others may write, where the"
             " system refuses it";
    case Refusal::ownerNotKept:
      return "; a new file in place of " + at + " could not keep its owner and group";
    case Refusal::attributesNotKept:
      return "; a new file in place of " + at + " could not keep its extended attributes";
    case Refusal::isDirectory:
      return "; " + at + " is a directory";
  }
  return "";
}

void CopyFaultWording::tell(std::size_t k, const std::string& name, std::size_t entryBytes,
                            const Text& command, const platform::CopyPreview& preview) {
  // The loop variable must stay a reference: leads compares addresses, and a copy of the fault
  // would never be the front one.
  for (const CopyFault& fault : preview.faults) {
    // The run meets the first fault and ends there.
    const bool leads = &fault == &preview.faults.front();
    // The empty message is tested first, so a line end inside the command that comes without a
    // message is worded by tellByKind() and not below.
    if (fault.message.empty())
      tellByKind(k, name, command, fault, leads);
    else if (fault.kind == CopyOutcome::lineEndInside)
      // The interpreter refuses it whole; one that ended the command there
      // would copy onto a file that no word names.
      refused_.add(name + " makes a command with a line end inside it, " + shown(command) + "; " +
                   interpreter_ + " refuses it (" + fault.message + ") and copies nothing");
    else
      tellWithMessage(k, name, entryBytes, fault, leads);
  }
  // A copy with a fault ends there, so what it would write matters just when there is none.
  if (preview.faults.empty()) tellWrites(k, preview);
}

void CopyFaultWording::tellWithMessage(std::size_t k, const std::string& name,
                                       std::size_t entryBytes, const CopyFault& fault, bool leads) {
  const std::string ends =
      ": " + interpreter_ + " ends with " + shown(fault.message) + reasonText(fault);
  const Line line = lineOf(fault, entryBytes);
  const std::string what = shown(fault.name) + driveText(fault);
  // Tested before the part: a word of the destination line recurs with every entry, and would
  // otherwise fill the refused or missing group with the same fault. The message is the subject,
  // so the entries that get the same message are counted together.
  if (line == Line::destination) {
    // The destination line's own fault: the same for every entry.
    shared_.add(
        SharedKind::destinationLine, fault.message, k,
        "the destination line gives " +
            std::string(fault.part == CopyFault::Part::destination ? "the name " : "the word ") +
            what + ends,
        leads);
    return;
  }
  switch (fault.part) {
    // name ends in a comma, which is cut off where the colon of the ending follows it directly:
    // entry 3, "A", becomes entry 3, "A": and so on. That cut needs a name that is not empty.
    case CopyFault::Part::words:
      // No word: a copy without names, or a command that is no one line.
      refused_.add((fault.name.empty() && line == Line::none
                        ? name.substr(0, name.size() - 1)
                        : name + " gives copy the word " + what) +
                   ends);
      break;
    case CopyFault::Part::source:
      missing_.add(name + " names " + what + ends);
      break;
    // Reached when the fault does not lie wholly in the destination line. The words name this
    // entry but the subject is the message alone, so several entries with one message give one
    // finding.
    case CopyFault::Part::destination:
      shared_.add(SharedKind::destinationName, fault.message, k,
                  name + " with the destination " +
                      (fault.name.empty() ? std::string("left out") : what) + ends,
                  leads);
      break;
  }
}

void CopyFaultWording::tellByKind(std::size_t k, const std::string& name, const Text& command,
                                  const CopyFault& fault, bool leads) {
  const std::string what = shown(fault.name);
  // Faults of words and sources return from the inner switches; a destination fault alone leaves
  // the outer one and reaches the shared wording below.
  switch (fault.part) {
    case CopyFault::Part::words:
      switch (fault.kind) {
        case CopyOutcome::lineEndInside:
          refused_.add(name + " makes a command with a line end inside it, " + shown(command) +
                       "; " + interpreter_ +
                       " may end the command there, and the copy then writes a file that no"
                       " word names");
          return;
        case CopyOutcome::tooManyParameters:
          refused_.add(name + " makes a copy of more names than a source and a destination, " +
                       shown(command) + "; " + interpreter_ + " refuses it (Too many parameters)");
          return;
        case CopyOutcome::invalidSwitch:
          refused_.add(name + " gives copy the switch " + what + ", which it does not know; " +
                       interpreter_ + " refuses it (Invalid switch)");
          return;
        // Any other kind of word fault is told as missing names.
        default:
          refused_.add(name + " makes a copy without names; " + interpreter_ +
                       " refuses it (Required parameter missing)");
          return;
      }
    case CopyFault::Part::source:
      switch (fault.kind) {
        case CopyOutcome::sourceNotFound:
          missing_.add(name + " names " + what + ", which " + interpreter_ +
                       " does not find from the current directory");
          return;
        case CopyOutcome::sourceAmbiguous:
          missing_.add(name + " names " + what +
                       ", which several files equal without regard to case; " + interpreter_ +
                       " takes none of them");
          return;
        case CopyOutcome::invalidDrive:
          missing_.add(name + " names " + what +
                       ", on a drive that no KELVOMA_DRIVE_ variable maps (Invalid drive"
                       " specification)");
          return;
        default:
          missing_.add(name + " names " + what + ", which cannot be read or is not a file");
          return;
      }
    case CopyFault::Part::destination:
      break;
  }
  // The destination is the same for every entry that names no other.
  std::string text;
  // The order decides the wording: a missing directory by its kind, then an unwritable one by its
  // reason, then the drive, and a general line for whatever is left.
  if (fault.kind == CopyOutcome::pathNotFound) {
    text = "the destination's directory " + shown(fault.reasonPath) + " does not exist";
  } else if (fault.reason == Refusal::directoryNotWritable) {
    text = "the destination's directory " + shown(fault.reasonPath) +
           " cannot be written: the copy puts a new file there and renames it over " + what;
  } else if (fault.kind == CopyOutcome::invalidDrive) {
    text = "the destination " + what +
           " is on a drive that no KELVOMA_DRIVE_ variable maps (Invalid drive specification)";
  } else {
    text = "the destination " + what + " cannot be written";
  }
  // With no message to go by, the text itself is the subject: entries share the fault when its
  // words are the same, and destinations with different names stay apart.
  shared_.add(SharedKind::destinationName, text, k, text, leads);
}

void CopyFaultWording::tellWrites(std::size_t k, const platform::CopyPreview& preview) {
  const std::string target = shownName(preview.writesName);
  // Both forms begin with a space, since they are joined straight to the interpreter's name.
  const std::string notTaken = preview.notTakenMessage.empty()
                                   ? std::string(" ends the copy with a device error")
                                   : " ends with " + shown(preview.notTakenMessage);
  switch (preview.writes) {
    case Writes::fifo:
      // The fault leads here and in the cases below, because this method is called for copies
      // without faults: nothing can come before it in the run.
      shared_.add(SharedKind::writtenFile, preview.writesName, k,
                  "the destination " + target +
                      " is a FIFO: the copy is made only while a reader has it open; with"
                      " none, " +
                      interpreter_ + notTaken,
                  true);
      break;
    case Writes::device:
      shared_.add(SharedKind::writtenFile, preview.writesName, k,
                  "the destination " + target +
                      " is a device: only a write can tell whether it takes the copy",
                  true);
      break;
    // The subject is empty, so all entries that print share one finding, whichever printer name
    // they use.
    case Writes::printer:
      // The spooler is asked only when the copy is made: one with no
      // default destination, or no scheduler, refuses the job then.
      shared_.add(SharedKind::printer, "", k,
                  std::string("the destination is the printer (PRN, LPT1 to LPT3): only the") +
                      " print spooler (lp) can tell, when the copy"
                      " is made, whether it takes the job; when it refuses, " +
                      interpreter_ + notTaken,
                  true);
      break;
    // These add no line, and neither does a preview that cannot say what the copy writes.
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

void CopyFaultWording::close() {
  // The order shows in the output: the count of refused copies, the count of unreadable sources,
  // then the shared faults. The first ten lines of each group were already written as they were
  // met.
  refused_.close("make copies " + interpreter_ + " refuses");
  missing_.close("name sources that cannot be read");
  shared_.tell(findings_);
}

}  // namespace kelvoma
