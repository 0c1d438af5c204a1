/*
 * Turns the text of a copy command into a preview of what it would read and write. The planner
 * does the splitting and finding; preview() then translates its plan, moving the faults out,
 * mapping the destination's kind through writesOf() and asking the plan's open descriptors for
 * their paths.
 */
#include "platform/posix/copy_preview.h"

#include <unistd.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command/copy_plan.h"
#include "command/open_descriptors.h"

namespace kelvoma::platform {
namespace {

// The switch has no default: `none`, or a value outside the enumeration, falls through to
// `unknown`.
CopyPreview::Writes writesOf(command::DestinationKind kind) {
  switch (kind) {
    case command::DestinationKind::newFile:
    // A link to no file makes a new file where it leads, judged there.
    case command::DestinationKind::throughLink:
      return CopyPreview::Writes::newFile;
    case command::DestinationKind::replace:
      return CopyPreview::Writes::replacesFile;
    case command::DestinationKind::inPlace:
      return CopyPreview::Writes::overwritesFile;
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
  command::CopyPlan plan = command::planCommandLine(commandText, command::PlanScope::everyFault);
  CopyPreview preview;
  preview.faults = std::move(plan.faults);
  preview.writes = writesOf(plan.destination.kind);
  // With faults present the message is left unset, so the faults stand alone.
  if (preview.faults.empty()) {
    preview.notTakenMessage =
        command::outcomeMessage(command::CopyOutcome::notReady, "", plan.destinationInMessages);
  }
  // The index also picks the argument in plan.arguments.sources, so both lists must keep the same
  // order and a skipped source still counts.
  for (std::size_t i = 0; i < plan.sources.size(); ++i) {
    const command::SourceFile& source = plan.sources[i];
    if (!source.descriptor.valid()) continue;
    std::optional<std::string> path = command::pathOfOpenFile(source.descriptor.get());
    // Without a path for the descriptor, the entry's own name is listed instead.
    preview.readsNames.push_back(path.value_or(source.entryName));
    // A name on a drive is found in the directory the drive maps to, a host
    // path the list's name does not hold.
    const std::string& written = plan.arguments.sources[i].name;
    // "c:notes" has its colon at index 1 and is left out of sourcesFound; the length test keeps
    // "c" from being read past its end.
    const bool onDrive = written.size() >= 2 && written[1] == ':';
    if (!onDrive && !source.foundName.empty())
      preview.sourcesFound.push_back({written, source.foundName});
  }
  const command::PlannedDestination& destination = plan.destination;
  // Descriptor 3 is shown as "descriptor 3"; a destination with neither descriptor kind nor valid
  // directory leaves writesName untouched.
  if (destination.kind == command::DestinationKind::descriptor) {
    preview.writesName = "descriptor " + std::to_string(destination.descriptor);
  } else if (destination.directory.valid()) {
    preview.writesName =
        command::pathOfOpenFile(destination.directory.get(), destination.name).value_or("");
  }
  return preview;
}

}  // namespace kelvoma::platform
