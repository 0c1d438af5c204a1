#include "platform/windows/copy_preview.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows/cmd_copy_line.h"
#include "platform/windows/path_names.h"
#include "platform/windows/processes.h"
#include "platform/windows/wide_text.h"

namespace kelvoma::platform {
namespace {

/// What a source is, as the copy would open it.
enum class SourceState : std::uint8_t { found, missing, unreadable };

/// Whether the file the copy writes can be written (or written where it is,
/// for a device or FIFO).
enum class TargetState : std::uint8_t { writable, directoryMissing, notWritable };

/// The file the copy writes, and the directory it is (or is to be made) in.
struct Target {
  std::string name;
  std::string directory;
};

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

/// Whether the system's answer `code` on a name says nothing is there by
/// that name: not it, not a directory on its way, not its drive.
bool isMissing(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_PATHNAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return true;
    default:
      return false;
  }
}

/// Whether `name` is there and is something other than a file on a disk or
/// a directory: a pipe (a FIFO, under wine) or a character device (wine's
/// view of /dev/null), which a copy reads from or writes into where it is,
/// and keeps no copy of; or a name the system answers on with neither its
/// attributes nor an open, which no copy can be counted on to read or
/// write either. The attributes decide first, since they are read without
/// an open (wine gives none of a FIFO or a device, ERROR_INVALID_PARAMETER);
/// only a name with attributes is opened, and only one that the system can
/// show to be a file on a disk counts as one.
bool isOtherThanAFile(const std::wstring& name) {
  if (attributesOf(name) == INVALID_FILE_ATTRIBUTES) return !isMissing(GetLastError());
  HANDLE file = openWithoutAccess(name);
  if (file == INVALID_HANDLE_VALUE) return !isMissing(GetLastError());
  const DWORD type = GetFileType(file);
  CloseHandle(file);
  return type != FILE_TYPE_DISK;
}

SourceState sourceState(const std::string& name) {
  if (isDeviceName(name)) return SourceState::unreadable;
  const std::wstring wide = wideFromOem(name);
  if (hasWildcards(name)) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(wide.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return SourceState::missing;
    bool anyFile = false;
    do anyFile = anyFile || !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    while (!anyFile && FindNextFileW(search, &found));
    FindClose(search);
    return anyFile ? SourceState::found : SourceState::missing;
  }
  if (isOtherThanAFile(wide)) return SourceState::unreadable;
  DWORD attributes = attributesOf(wide);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return isMissing(GetLastError()) ? SourceState::missing : SourceState::unreadable;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return SourceState::unreadable;
  // Opened for reading as the copy opens it, and closed at once.
  SECURITY_ATTRIBUTES notInherited{sizeof notInherited, nullptr, FALSE};
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &notInherited,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return SourceState::unreadable;
  CloseHandle(file);
  return SourceState::found;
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
bool copiesOntoItself(const CmdCopyLine& line, const Target& written) {
  const bool targetIsPattern = hasWildcards(written.name);
  const bool join = line.sources.size() > 1;
  for (std::size_t part = 0; part < line.sources.size(); ++part) {
    const std::string& source = line.sources[part];
    if (join && part == 0 && !hasWildcards(source)) continue;
    for (const std::wstring& file : filesNamedBy(source)) {
      // A pattern writes each file under its own name in the directory.
      std::wstring target = wideFromOem(written.name);
      if (targetIsPattern) {
        std::size_t cut = file.find_last_of(L"\\/:");
        target = wideFromOem(inDirectory(written.directory, "")) +
                 (cut == std::wstring::npos ? file : file.substr(cut + 1));
      }
      if (sameFile(file, target)) return true;
    }
  }
  return false;
}

/// Whether the file the copy writes can be written: it is a file on a disk,
/// not a directory or read-only, or its directory exists.
TargetState targetState(const Target& written) {
  const std::wstring target = wideFromOem(written.name);
  if (isOtherThanAFile(target)) return TargetState::notWritable;
  DWORD attributes = attributesOf(target);
  if (attributes != INVALID_FILE_ATTRIBUTES)
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
               ? TargetState::notWritable
               : TargetState::writable;
  return isDirectory(written.directory) ? TargetState::writable : TargetState::directoryMissing;
}

}  // namespace

CopyPreview WindowsCopyPreviewer::preview(std::string_view command) {
  CopyPreview preview;
  // A line end is no part of one command line: cmd.exe may end the command
  // there, and the copy then writes a file that no word names.
  if (command.find_first_of("\r\n") != std::string_view::npos) {
    preview.addFault(CopyFault::Part::words, CopyOutcome::lineEndInside, "");
    return preview;
  }
  // cmd.exe's operators run before the copy and beyond it.
  preview.operators = cmdOperatorsOf(expandCmdVariables(command, environmentValue));
  const CmdCopyLine line = readCmdCopyLine(command, environmentValue);
  if (line.refused != CopyOutcome::ok) {
    preview.addFault(CopyFault::Part::words, line.refused, line.word);
    return preview;
  }

  const std::vector<std::string>& sources = line.sources;
  bool sourcesFound = true;
  for (const std::string& source : sources) {
    const SourceState state = sourceState(source);
    if (state == SourceState::found) continue;
    preview.addFault(
        CopyFault::Part::source,
        state == SourceState::missing ? CopyOutcome::sourceNotFound : CopyOutcome::accessDenied,
        source);
    sourcesFound = false;
    break;
  }

  // The file the copy writes: the destination, the source's name in the
  // destination directory, or in the current directory without a
  // destination (a join then goes to its first part).
  std::optional<std::string> destination = line.destination;
  if (!destination && sources.size() > 1) destination = sources.front();
  const std::string entry(lastComponent(sources.front()));
  Target written;
  TargetState state = TargetState::writable;
  if (!destination) {
    written.directory = std::string(1, '.');  // a "." literal: a false -Wrestrict
    written.name = entry;
  } else if (line.destination && (destination->empty() || hasWildcards(*destination) ||
                                  hasByteNoFileNameTakes(*destination))) {
    // cmd.exe takes "" for no file, and a pattern or a name with a byte no
    // file name takes for no name it can write ("Invalid name").
    written = {*destination, parentOf(*destination)};
    state = TargetState::notWritable;
  } else if (isDirectory(*destination)) {
    written = {inDirectory(*destination, entry), *destination};
  } else if (isPathSeparator(destination->back())) {
    written = {*destination, *destination};
    state = TargetState::directoryMissing;
  } else {
    written = {*destination, parentOf(*destination)};
  }
  if (state == TargetState::writable) {
    if (isDeviceName(written.name) || (sourcesFound && copiesOntoItself(line, written))) {
      // A device is written where it is, and holds no copy afterwards: NUL
      // keeps nothing, CON is the screen, PRN and LPTn cmd.exe does not
      // open, AUX and COMn wait on a port.
      state = TargetState::notWritable;
    } else if (hasWildcards(written.name)) {
      // A name with wildcards here comes from a source's: a pattern of the
      // names the copy writes, of which only the directory is looked at.
      state =
          isDirectory(written.directory) ? TargetState::writable : TargetState::directoryMissing;
    } else {
      state = targetState(written);
    }
  }
  preview.writesName = written.name;
  switch (state) {
    case TargetState::writable:
      break;
    case TargetState::directoryMissing:
      preview.addFault(CopyFault::Part::destination, CopyOutcome::pathNotFound, written.name)
          .reasonPath = written.directory;
      break;
    case TargetState::notWritable:
      preview.addFault(CopyFault::Part::destination, CopyOutcome::accessDenied, written.name);
      break;
  }
  return preview;
}

}  // namespace kelvoma::platform
