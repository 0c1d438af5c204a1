#include "platform/posix/copy_preview.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "command/command_line.h"
#include "command/name_lookup.h"

namespace kelvoma::platform {
namespace {

std::string parentOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string lastComponent(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool allowed(const std::string& path, int mode) {
  return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

/// The file a replace of `target` writes, at the end of its symbolic links.
std::string throughLinks(const std::string& target) {
  struct stat status;
  if (::lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return target;
  char* real = ::realpath(target.c_str(), nullptr);
  if (real == nullptr) return target;
  std::string found(real);
  std::free(real);
  return found;
}

}  // namespace

CopyPreview PosixCopyPreviewer::preview(std::string_view commandText) {
  CopyPreview preview;
  const command::CommandLine line = command::parseCommandLine(commandText);
  const std::vector<std::string>& names = line.arguments;
  if (names.empty()) {
    preview.names = CopyPreview::Names::none;
    return preview;
  }
  if (names.size() > 2) {
    preview.names = CopyPreview::Names::tooMany;
    return preview;
  }

  preview.sourceName = names[0];
  const std::string source = command::resolveName(names[0]);
  struct stat status;
  if (names[0].find('\0') != std::string::npos || ::stat(source.c_str(), &status) != 0 ||
      S_ISDIR(status.st_mode))
    preview.source = CopyPreview::Source::missing;
  else if (!allowed(source, R_OK))
    preview.source = CopyPreview::Source::unreadable;

  // The file the copy writes: the destination, an entry of the destination
  // directory under the source's name, or that entry of the current
  // directory when no destination is given.
  const std::string entryName = lastComponent(source);
  std::string target;
  std::string directory;
  if (names.size() == 1) {
    target = command::matchEntry("", entryName);
    directory.assign(1, '.');
  } else {
    std::string resolved = command::resolveName(names[1]);
    if (::stat(resolved.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      directory = resolved;
      target = command::joinPath(resolved, command::matchEntry(resolved, entryName));
    } else if (!resolved.empty() && resolved.back() == '/') {
      preview.target = CopyPreview::Target::directoryMissing;
      preview.targetName = resolved;
      preview.targetDirectory = resolved;
      return preview;
    } else {
      target = throughLinks(resolved);
      directory = parentOf(target);
    }
  }
  preview.targetName = target;
  preview.targetDirectory = directory;

  if (::stat(target.c_str(), &status) == 0) {
    // A directory is refused; a device or FIFO is written where it is; a
    // file its owner made read-only is left as it is.
    if (S_ISDIR(status.st_mode) || !allowed(target, W_OK)) {
      preview.target = CopyPreview::Target::notWritable;
      return preview;
    }
    if (!S_ISREG(status.st_mode)) return preview;
  }
  if (::stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
    preview.target = CopyPreview::Target::directoryMissing;
  else if (!allowed(directory, W_OK | X_OK))
    preview.target = CopyPreview::Target::directoryNotWritable;
  return preview;
}

}  // namespace kelvoma::platform
