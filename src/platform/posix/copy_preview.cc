#include "platform/posix/copy_preview.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "command/command_line.h"
#include "command/copy_arguments.h"
#include "command/file_copy.h"
#include "command/name_lookup.h"
#include "common/path_text.h"

namespace kelvoma::platform {
namespace {

using command::Descriptor;

bool allowed(int directory, const std::string& name, int mode) {
  return ::faccessat(directory, name.c_str(), mode, AT_EACCESS) == 0;
}

/// The path of an open descriptor, as the kernel tells it.
std::optional<std::string> pathOf(int fd) {
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::vector<char> buffer(4096);
  ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

CopyPreview::Source sourceState(command::CopyOutcome outcome) {
  switch (outcome) {
    case command::CopyOutcome::copied:
      return CopyPreview::Source::found;
    case command::CopyOutcome::sourceAmbiguous:
      return CopyPreview::Source::ambiguous;
    case command::CopyOutcome::invalidDrive:
      return CopyPreview::Source::unmappedDrive;
    case command::CopyOutcome::sourceNotFound:
    case command::CopyOutcome::pathNotFound:
    case command::CopyOutcome::invalidPath:
      return CopyPreview::Source::missing;
    default:
      return CopyPreview::Source::unreadable;
  }
}

/// Whether the file `name` in `directory` can be written, or replaced by a
/// new file made beside it, as kelvoma-command writes a destination.
CopyPreview::Target targetState(int directory, const std::string& name, CopyPreview& preview) {
  struct stat reached;
  if (::fstatat(directory, name.c_str(), &reached, 0) != 0) {
    if (errno != ENOENT) return CopyPreview::Target::notWritable;
    // A new file: made in the directory.
    return allowed(directory, ".", W_OK | X_OK) ? CopyPreview::Target::writable
                                                : CopyPreview::Target::directoryNotWritable;
  }
  // A directory is refused; a file its owner made read-only is left as it
  // is; a device or a FIFO is written where it is.
  if (S_ISDIR(reached.st_mode) || !allowed(directory, name, W_OK))
    return CopyPreview::Target::notWritable;
  if (!S_ISREG(reached.st_mode)) return CopyPreview::Target::writable;
  struct stat entry;
  if (::fstatat(directory, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(entry.st_mode)) {
    // A link is replaced in the directory of the file it ends in.
    Descriptor file(::openat(directory, name.c_str(), O_PATH | O_CLOEXEC));
    std::optional<std::string> path = file.valid() ? pathOf(file.get()) : std::nullopt;
    if (!path) return CopyPreview::Target::notWritable;
    preview.targetDirectory = parentDirectory(*path);
    return allowed(AT_FDCWD, preview.targetDirectory, W_OK | X_OK)
               ? CopyPreview::Target::writable
               : CopyPreview::Target::directoryNotWritable;
  }
  return allowed(directory, ".", W_OK | X_OK) ? CopyPreview::Target::writable
                                              : CopyPreview::Target::directoryNotWritable;
}

}  // namespace

CopyPreview PosixCopyPreviewer::preview(std::string_view commandText) {
  CopyPreview preview;
  const command::CommandLine line = command::parseCommandLine(commandText);
  const command::CopyArguments copy = command::parseCopyArguments(line.arguments);
  switch (copy.error) {
    case command::CopyArgumentsError::requiredParameterMissing:
      preview.names = CopyPreview::Names::none;
      return preview;
    case command::CopyArgumentsError::tooManyParameters:
      preview.names = CopyPreview::Names::tooMany;
      preview.word = copy.word;
      return preview;
    case command::CopyArgumentsError::invalidSwitch:
      preview.names = CopyPreview::Names::invalidSwitch;
      preview.word = copy.word;
      return preview;
    case command::CopyArgumentsError::none:
      break;
  }

  // Each source is opened for reading as the copy opens it: a device or a
  // FIFO is looked at, never opened. The first one in trouble is told.
  std::string entryName;
  for (const command::CopySource& part : copy.sources) {
    command::SourceFile source;
    CopyPreview::Source state = sourceState(command::openSource(part.name, source));
    if (&part == &copy.sources.front()) {
      entryName = source.entryName;
      if (state != CopyPreview::Source::found) {
        std::string host = command::toHostSeparators(part.name);
        entryName = host.substr(host.rfind('/') + 1);
      }
    }
    if (state != CopyPreview::Source::found && preview.source == CopyPreview::Source::found) {
      preview.source = state;
      preview.sourceName = part.name;
    }
  }
  if (preview.sourceName.empty()) preview.sourceName = copy.sources.front().name;

  // Without a destination a join goes to its first part.
  std::optional<std::string> destination = copy.destination;
  if (!destination && copy.join) destination = copy.sources.front().name;

  // The file the copy writes: the destination, an entry of the destination
  // directory under the source's name, or that entry of the current
  // directory when no destination is given. Looked at, never opened.
  Descriptor directory;
  std::string name;
  bool intoDirectory = !destination;
  std::string shownDirectory = ".";
  if (intoDirectory) {
    directory = Descriptor(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  } else {
    const std::string written = command::toHostSeparators(*destination);
    command::Location where = command::locate(*destination);
    preview.targetName = *destination;
    preview.targetDirectory = parentDirectory(written);
    if (where.failure == command::LookupFailure::invalidDrive) {
      preview.target = CopyPreview::Target::unmappedDrive;
      return preview;
    }
    if (where.failure != command::LookupFailure::none) {
      preview.target = where.failure == command::LookupFailure::system &&
                               (where.error == ENOENT || where.error == ENOTDIR)
                           ? CopyPreview::Target::directoryMissing
                           : CopyPreview::Target::notWritable;
      return preview;
    }
    struct stat status;
    if (::fstatat(where.directory.get(), where.entry.c_str(), &status, 0) == 0 &&
        S_ISDIR(status.st_mode)) {
      directory = Descriptor(
          ::openat(where.directory.get(), where.entry.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      intoDirectory = true;
      shownDirectory = written;
      while (shownDirectory.size() > 1 && shownDirectory.back() == '/') shownDirectory.pop_back();
    } else if (where.trailingSeparator) {
      preview.target = CopyPreview::Target::directoryMissing;
      preview.targetDirectory = written;
      return preview;
    } else {
      directory = std::move(where.directory);
      name = where.entry;
    }
  }
  if (!directory.valid()) {
    preview.target = CopyPreview::Target::notWritable;
    return preview;
  }
  if (intoDirectory) {
    command::EntryMatch match = command::matchEntry(directory.get(), entryName);
    if (match.kind == command::MatchKind::ambiguous || match.kind == command::MatchKind::refused) {
      preview.target = CopyPreview::Target::notWritable;
      return preview;
    }
    name = match.name;
    preview.targetDirectory = shownDirectory;
    preview.targetName = shownDirectory == "." ? name : shownDirectory + "/" + name;
  }
  preview.target = targetState(directory.get(), name, preview);
  return preview;
}

}  // namespace kelvoma::platform
