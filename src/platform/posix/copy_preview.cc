#include "platform/posix/copy_preview.h"

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "command/copy_plan.h"
#include "command/drive_letters.h"

namespace kelvoma::platform {
namespace {

/// The path of an open descriptor, as the kernel tells it.
std::optional<std::string> pathOf(int fd) {
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::vector<char> buffer(4096);
  ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

CopyPreview::Fault faultOf(const command::CopyFault& fault) {
  CopyPreview::Fault shown;
  shown.part = fault.part == command::CopyFault::Part::source ? CopyPreview::Fault::Part::source
               : fault.part == command::CopyFault::Part::destination
                   ? CopyPreview::Fault::Part::destination
                   : CopyPreview::Fault::Part::words;
  shown.start = fault.start;
  shown.end = fault.end;
  shown.name = fault.name;
  shown.message = fault.message;
  // The two lists of reasons are in the same order.
  shown.reason = static_cast<CopyPreview::Fault::Reason>(fault.reason);
  shown.reasonPath = fault.reasonPath;
  shown.drive = fault.drive;
  shown.driveValue = fault.driveValue;
  shown.driveMap = static_cast<CopyPreview::Fault::Drive>(fault.driveMap);
  return shown;
}

/// The brief fields, for the first fault.
void brief(const command::CopyFault& fault, CopyPreview& preview) {
  using command::CopyOutcome;
  switch (fault.part) {
    case command::CopyFault::Part::words:
      preview.names = fault.message.starts_with("Invalid switch")
                          ? CopyPreview::Names::invalidSwitch
                      : fault.message.starts_with("Too many") ? CopyPreview::Names::tooMany
                                                              : CopyPreview::Names::none;
      preview.word = fault.name;
      return;
    case command::CopyFault::Part::source:
      preview.sourceName = fault.name;
      preview.source =
          fault.kind == CopyOutcome::sourceNotFound    ? CopyPreview::Source::missing
          : fault.kind == CopyOutcome::sourceAmbiguous ? CopyPreview::Source::ambiguous
          : fault.kind == CopyOutcome::invalidDrive    ? CopyPreview::Source::unmappedDrive
                                                          : CopyPreview::Source::unreadable;
      return;
    case command::CopyFault::Part::destination:
      preview.targetName = fault.name;
      preview.target =
          fault.kind == CopyOutcome::pathNotFound   ? CopyPreview::Target::directoryMissing
          : fault.kind == CopyOutcome::invalidDrive ? CopyPreview::Target::unmappedDrive
                                                       : CopyPreview::Target::notWritable;
      return;
  }
}

CopyPreview::Writes writesOf(command::DestinationKind kind) {
  switch (kind) {
    case command::DestinationKind::newFile:
      return CopyPreview::Writes::newFile;
    case command::DestinationKind::replace:
      return CopyPreview::Writes::replacesFile;
    case command::DestinationKind::overwrite:
      return CopyPreview::Writes::overwritesFile;
    case command::DestinationKind::throughLink:
      return CopyPreview::Writes::linkToNoFile;
    case command::DestinationKind::discard:
      return CopyPreview::Writes::discards;
    case command::DestinationKind::console:
      return CopyPreview::Writes::standardOutput;
    case command::DestinationKind::printer:
      return CopyPreview::Writes::printer;
    case command::DestinationKind::descriptor:
      return CopyPreview::Writes::openDescriptor;
    case command::DestinationKind::fifo:
      return CopyPreview::Writes::fifo;
    case command::DestinationKind::device:
      return CopyPreview::Writes::device;
    case command::DestinationKind::none:
      break;
  }
  return CopyPreview::Writes::unknown;
}

}  // namespace

CopyPreview PosixCopyPreviewer::preview(std::string_view commandText) {
  CopyPreview preview;
  preview.planned = true;
  const command::CopyPlan plan =
      command::planCommandLine(commandText, command::PlanScope::everyFault);
  for (const command::CopyFault& fault : plan.faults) {
    preview.faults.push_back(faultOf(fault));
  }
  if (!plan.faults.empty()) brief(plan.faults.front(), preview);
  preview.writes = writesOf(plan.destination.kind);
  for (const command::SourceFile& source : plan.sources) {
    if (!source.descriptor.valid()) continue;
    std::optional<std::string> path = pathOf(source.descriptor.get());
    preview.readsNames.push_back(path.value_or(source.entryName));
  }
  const command::PlannedDestination& destination = plan.destination;
  if (destination.kind == command::DestinationKind::descriptor) {
    preview.writesName = "descriptor " + std::to_string(destination.descriptor);
  } else if (destination.directory.valid()) {
    std::optional<std::string> directory = pathOf(destination.directory.get());
    if (directory) {
      preview.writesName =
          *directory == "/" ? "/" + destination.name : *directory + "/" + destination.name;
    }
  }
  return preview;
}

}  // namespace kelvoma::platform
