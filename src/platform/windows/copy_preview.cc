#include "platform/windows/copy_preview.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/windows/cmd_copy_line.h"
#include "platform/windows/path_names.h"
#include "platform/windows/wide_text.h"

namespace kelvoma::platform {
namespace {

/// The variables of the process, in the list file's code page.
std::optional<std::string> variableValue(std::string_view name) {
  std::wstring wideName = wideFromOem(name);
  DWORD length = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (length == 0) return std::nullopt;
  std::wstring value(length, L'\0');
  if (GetEnvironmentVariableW(wideName.c_str(), value.data(), length) >= length)
    return std::nullopt;
  value.resize(length - 1);
  return oemFromWide(value);
}

DWORD attributesOf(const std::wstring& name) { return GetFileAttributesW(name.c_str()); }

bool isDirectory(const std::string& name) {
  DWORD attributes = attributesOf(wideFromOem(name));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

/// An open of `name` that asks for no access, and so waits for no other end
/// of a pipe and takes no share from a copy; the caller closes it.
HANDLE openWithoutAccess(const std::wstring& name) {
  SECURITY_ATTRIBUTES notInherited{sizeof notInherited, nullptr, FALSE};
  return CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     &notInherited, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

/// Whether `name` is something other than a file on a disk: a pipe (a
/// FIFO, under wine) or a character device (wine's view of /dev/null),
/// which a copy reads from or writes into where it is, and keeps no copy
/// of.
bool isOtherThanAFile(const std::wstring& name) {
  HANDLE file = openWithoutAccess(name);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(file);
  CloseHandle(file);
  return type != FILE_TYPE_DISK;
}

CopyPreview::Source sourceState(const std::string& name) {
  if (isDeviceName(name)) return CopyPreview::Source::unreadable;
  const std::wstring wide = wideFromOem(name);
  if (hasWildcards(name)) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(wide.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return CopyPreview::Source::missing;
    bool anyFile = false;
    do anyFile = anyFile || !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    while (!anyFile && FindNextFileW(search, &found));
    FindClose(search);
    return anyFile ? CopyPreview::Source::found : CopyPreview::Source::missing;
  }
  if (isOtherThanAFile(wide)) return CopyPreview::Source::unreadable;
  DWORD attributes = attributesOf(wide);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD code = GetLastError();
    return code == ERROR_ACCESS_DENIED ? CopyPreview::Source::unreadable
                                       : CopyPreview::Source::missing;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return CopyPreview::Source::unreadable;
  // Opened for reading as the copy opens it, and closed at once.
  SECURITY_ATTRIBUTES notInherited{sizeof notInherited, nullptr, FALSE};
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &notInherited,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return CopyPreview::Source::unreadable;
  CloseHandle(file);
  return CopyPreview::Source::found;
}

/// The files a source names: itself, or each file its wildcards match.
std::vector<std::wstring> filesNamedBy(const std::string& source) {
  if (!hasWildcards(source)) return {wideFromOem(source)};
  std::vector<std::wstring> files;
  const std::wstring directory = wideFromOem(inDirectory(parentOf(source), ""));
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(wideFromOem(source).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return files;
  do
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      files.push_back(directory + found.cFileName);
  while (FindNextFileW(search, &found));
  FindClose(search);
  return files;
}

/// The file itself, whichever name reached it: its volume and its index on
/// the volume.
std::optional<BY_HANDLE_FILE_INFORMATION> identityOf(const std::wstring& name) {
  HANDLE file = openWithoutAccess(name);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(file, &information);
  CloseHandle(file);
  if (!known) return std::nullopt;
  return information;
}

std::wstring fullPathOf(const std::wstring& name) {
  DWORD length = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  std::wstring full(length, L'\0');
  if (length == 0 || GetFullPathNameW(name.c_str(), length, full.data(), nullptr) >= length)
    return name;
  full.resize(length - 1);
  return full;
}

bool sameFile(const std::wstring& one, const std::wstring& other) {
  std::optional<BY_HANDLE_FILE_INFORMATION> a = identityOf(one), b = identityOf(other);
  if (a && b)
    return a->dwVolumeSerialNumber == b->dwVolumeSerialNumber &&
           a->nFileIndexHigh == b->nFileIndexHigh && a->nFileIndexLow == b->nFileIndexLow;
  // Without an identity the full names decide, without regard to case.
  const std::wstring x = fullPathOf(one), y = fullPathOf(other);
  return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(),
                              static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
}

/// Whether a source of `line` is the file the copy writes, which cmd.exe
/// refuses ("Sharing violation") or, for a later part of a join, overwrites
/// before it reads it. The first part of a join may be: the join appends
/// to it.
bool copiesOntoItself(const CmdCopyLine& line, const CopyPreview& preview) {
  const bool targetIsPattern = hasWildcards(preview.targetName);
  const bool join = line.sources.size() > 1;
  for (std::size_t part = 0; part < line.sources.size(); ++part) {
    const std::string& source = line.sources[part];
    if (join && part == 0 && !hasWildcards(source)) continue;
    for (const std::wstring& file : filesNamedBy(source)) {
      // A pattern writes each file under its own name in the directory.
      std::wstring target = wideFromOem(preview.targetName);
      if (targetIsPattern) {
        std::size_t cut = file.find_last_of(L"\\/:");
        target = wideFromOem(inDirectory(preview.targetDirectory, "")) +
                 (cut == std::wstring::npos ? file : file.substr(cut + 1));
      }
      if (sameFile(file, target)) return true;
    }
  }
  return false;
}

/// Whether the file the copy writes can be written: it is a file on a disk,
/// not a directory or read-only, or its directory exists.
CopyPreview::Target targetState(const CopyPreview& preview) {
  const std::wstring target = wideFromOem(preview.targetName);
  if (isOtherThanAFile(target)) return CopyPreview::Target::notWritable;
  DWORD attributes = attributesOf(target);
  if (attributes != INVALID_FILE_ATTRIBUTES)
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
               ? CopyPreview::Target::notWritable
               : CopyPreview::Target::writable;
  return isDirectory(preview.targetDirectory) ? CopyPreview::Target::writable
                                              : CopyPreview::Target::directoryMissing;
}

}  // namespace

CopyPreview WindowsCopyPreviewer::preview(std::string_view command) {
  CopyPreview preview;
  const CmdCopyLine line = readCmdCopyLine(command, variableValue);
  preview.names = line.names;
  preview.word = line.word;
  if (line.names != CopyPreview::Names::sourceAndDestination) return preview;

  const std::vector<std::string>& sources = line.sources;
  for (const std::string& source : sources) {
    CopyPreview::Source state = sourceState(source);
    if (state != CopyPreview::Source::found) {
      preview.source = state;
      preview.sourceName = source;
      break;
    }
  }
  if (preview.sourceName.empty()) preview.sourceName = sources.front();

  // The file the copy writes: the destination, the source's name in the
  // destination directory, or in the current directory without a
  // destination (a join then goes to its first part).
  std::optional<std::string> destination = line.destination;
  if (!destination && sources.size() > 1) destination = sources.front();
  const std::string entry(lastComponent(sources.front()));
  if (!destination) {
    preview.targetDirectory = std::string(1, '.');  // a "." literal: a false -Wrestrict
    preview.targetName = entry;
  } else if (line.destination && (destination->empty() || hasWildcards(*destination) ||
                                  hasByteNoFileNameTakes(*destination))) {
    // cmd.exe takes "" for no file, and a pattern or a name with a byte no
    // file name takes for no name it can write ("Invalid name").
    preview.targetDirectory = parentOf(*destination);
    preview.targetName = *destination;
    preview.target = CopyPreview::Target::notWritable;
    return preview;
  } else if (isDirectory(*destination)) {
    preview.targetDirectory = *destination;
    preview.targetName = inDirectory(*destination, entry);
  } else if (isPathSeparator(destination->back())) {
    preview.targetDirectory = *destination;
    preview.targetName = *destination;
    preview.target = CopyPreview::Target::directoryMissing;
    return preview;
  } else {
    preview.targetDirectory = parentOf(*destination);
    preview.targetName = *destination;
  }
  // A device is written where it is, and holds no copy afterwards: NUL
  // keeps nothing, CON is the screen, PRN and LPTn cmd.exe does not open,
  // AUX and COMn wait on a port.
  if (isDeviceName(preview.targetName) ||
      (preview.source == CopyPreview::Source::found && copiesOntoItself(line, preview))) {
    preview.target = CopyPreview::Target::notWritable;
    return preview;
  }
  // A name with wildcards here comes from a source's: a pattern of the
  // names the copy writes, of which only the directory is looked at.
  if (hasWildcards(preview.targetName)) {
    preview.target = isDirectory(preview.targetDirectory) ? CopyPreview::Target::writable
                                                          : CopyPreview::Target::directoryMissing;
    return preview;
  }
  preview.target = targetState(preview);
  return preview;
}

}  // namespace kelvoma::platform
