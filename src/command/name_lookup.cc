#include "command/name_lookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "command/command_line.h"
#include "command/drive_letters.h"
#include "command/user_ids.h"
#include "common/cp437_table.h"

namespace kelvoma::command {

namespace {

/// True for a directory where other users may place entries and the kernel
/// therefore guards links and O_CREAT (sticky, writable by group or others).
bool isSharedStickyDirectory(const struct stat& directory) {
  return (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

std::vector<std::string> splitComponents(const std::string& name) {
  std::vector<std::string> components;
  std::size_t position = 0;
  while (position < name.size()) {
    std::size_t end = name.find('/', position);
    if (end == std::string::npos) end = name.size();
    if (end > position) components.push_back(name.substr(position, end - position));
    position = end + 1;
  }
  return components;
}

bool localeIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

}  // namespace

std::optional<std::string> cp437Reading(std::string_view name) {
  if (!localeIsUtf8()) return std::nullopt;
  std::string read;
  bool changed = false;
  for (char c : name) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 128) {
      read += c;
    } else {
      cp437::appendUtf8(read, cp437::toUnicode(byte));
      changed = true;
    }
  }
  if (!changed) return std::nullopt;
  return read;
}

std::string toHostSeparators(std::string_view written) {
  std::string name(written);
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return name;
}

EntryMatch matchEntry(int directory, std::string_view name) {
  EntryMatch match{MatchKind::exact, std::string(name)};
  // A NUL byte would cut the name short in the system call and find another entry.
  if (name == "." || name == ".." || match.name.find('\0') != std::string::npos) return match;
  struct stat status;
  if (fstatat(directory, match.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 ||
      errno != ENOENT) {
    return match;
  }
  match.kind = MatchKind::absent;
  // The name as a DOS list means it, its upper bytes code page 437 letters.
  const std::optional<std::string> read = cp437Reading(name);

  struct stat where;
  int listing = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return match;
  DIR* entries = fdopendir(listing);
  if (entries == nullptr) {
    close(listing);
    return match;
  }
  const bool shared = fstat(listing, &where) == 0 && isSharedStickyDirectory(where);
  int trusted = 0;
  int untrusted = 0;
  std::string found;
  // The entry that is the code page 437 reading exactly, when it is trusted:
  // it is taken before case variants, as the name as written would be.
  std::optional<std::string> readExactly;
  bool readExactlyUntrusted = false;
  while (const dirent* entry = readdir(entries)) {
    const bool exactRead = read && *read == entry->d_name;
    if (!equalsIgnoringCase(entry->d_name, name) &&
        !(read && equalsIgnoringCase(entry->d_name, *read))) {
      continue;
    }
    bool trust = true;
    if (shared) {
      struct stat variant;
      trust = fstatat(listing, entry->d_name, &variant, AT_SYMLINK_NOFOLLOW) == 0 &&
              (isOwnUser(variant.st_uid) || sameUser(variant.st_uid, where.st_uid));
    }
    if (exactRead) {
      if (trust) readExactly = entry->d_name;
      readExactlyUntrusted = !trust;
    }
    if (trust) {
      ++trusted;
      found = entry->d_name;
    } else {
      ++untrusted;
    }
  }
  closedir(entries);
  if (readExactly) {
    match = {MatchKind::variant, *readExactly};
  } else if (readExactlyUntrusted || (untrusted == 1 && trusted == 0)) {
    // The reading itself, or the only variant there is, belongs to a stranger.
    match.kind = MatchKind::refused;
  } else if (trusted + untrusted > 1) {
    match.kind = MatchKind::ambiguous;
  } else if (trusted == 1) {
    match = {MatchKind::variant, found};
  }
  return match;
}

Location locate(std::string_view written) {
  Location location;
  const DriveName drive = splitDrive(written);
  std::optional<std::string> driveRoot;
  if (drive.letter != 0) {
    driveRoot = driveDirectory(drive.letter);
    if (!driveRoot) {
      location.failure = LookupFailure::invalidDrive;
      location.error = ENOENT;
      return location;
    }
  }
  const std::string name = toHostSeparators(drive.rest);
  location.trailingSeparator = !name.empty() && name.back() == '/';
  const bool absolute = !name.empty() && name.front() == '/';
  const char* start = driveRoot ? driveRoot->c_str() : absolute ? "/" : ".";
  if (driveRoot) {
    location.found = *driveRoot;
    if (location.found.back() != '/') location.found += '/';
  } else if (absolute) {
    location.found = "/";
  }
  location.directory = Descriptor(open(start, O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!location.directory.valid()) {
    location.failure = LookupFailure::system;
    location.error = errno;
    return location;
  }
  std::vector<std::string> components = splitComponents(name);
  if (components.empty()) components.emplace_back(".");
  for (std::size_t i = 0; i < components.size(); ++i) {
    EntryMatch match = matchEntry(location.directory.get(), components[i]);
    if (match.kind == MatchKind::ambiguous || match.kind == MatchKind::refused) {
      location.failure =
          match.kind == MatchKind::ambiguous ? LookupFailure::ambiguous : LookupFailure::refused;
      location.error = EACCES;
      return location;
    }
    location.found += match.name;
    if (i + 1 == components.size()) {
      if (location.trailingSeparator) location.found += '/';
      location.entry = std::move(match.name);
      break;
    }
    location.found += '/';
    // The kernel follows a link here, by its own rules.
    Descriptor next(
        openat(location.directory.get(), match.name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!next.valid()) {
      location.failure = LookupFailure::system;
      location.error = errno;
      return location;
    }
    location.directory = std::move(next);
  }
  return location;
}

Location linkTarget(int directory, const std::string& link) {
  Location location;
  auto failed = [&](int error) {
    location.failure = LookupFailure::system;
    location.error = error;
    return std::move(location);
  };
  location.directory = Descriptor(fcntl(directory, F_DUPFD_CLOEXEC, 0));
  if (!location.directory.valid()) return failed(errno);
  location.entry = link;
  // The kernel follows at most 40 links in one lookup.
  for (int depth = 0; depth < 40; ++depth) {
    std::vector<char> buffer(4096);
    ssize_t length =
        readlinkat(location.directory.get(), location.entry.c_str(), buffer.data(), buffer.size());
    if (length < 0) return failed(errno == EINVAL ? EACCES : errno);
    if (length == 0 || static_cast<std::size_t>(length) >= buffer.size()) {
      return failed(ENAMETOOLONG);
    }
    const std::string target(buffer.data(), static_cast<std::size_t>(length));
    if (target.back() == '/') return failed(EISDIR);
    const std::size_t slash = target.rfind('/');
    const std::string parent = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : target.substr(0, slash);
    // The kernel follows a link here, by its own rules.
    Descriptor next(
        openat(location.directory.get(), parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!next.valid()) return failed(errno);
    location.directory = std::move(next);
    location.entry = slash == std::string::npos ? target : target.substr(slash + 1);
    struct stat status;
    if (fstatat(location.directory.get(), location.entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) !=
        0) {
      if (errno == ENOENT) return location;
      return failed(errno);
    }
    // Another link of the chain; anything else came there since it was followed.
    if (!S_ISLNK(status.st_mode)) return failed(EACCES);
  }
  return failed(ELOOP);
}

}  // namespace kelvoma::command
