#include "platform/posix/copy_preview.h"

#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command/copy_plan.h"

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

CopyPreview::Writes writesOf(command::DestinationKind kind) {
  switch (kind) {
    case command::DestinationKind::newFile:
    // A link to no file makes a new file where it leads, judged there.
    case command::DestinationKind::throughLink:
      return CopyPreview::Writes::newFile;
    case command::DestinationKind::replace:
      return CopyPreview::Writes::replacesFile;
    case command::DestinationKind::overwrite:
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
