#include "command/name_lookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "command/command_line.h"
#include "command/drive_letters.h"
#include "command/path_descriptor.h"
#include "command/user_ids.h"
#include "common/cp437_table.h"
#include "common/path_text.h"

namespace kelvoma::command {

namespace {

/// True for a directory where other users may place entries and the kernel
/// therefore guards links and O_CREAT (sticky, writable by group or others).
bool isSharedStickyDirectory(const struct stat& directory) {
  // Mode 1777 qualifies; 1755 does not, since there only the owner can add entries.
  return (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0;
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

std::string dosUpperCase(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(cp437::toUpper(static_cast<std::uint8_t>(c)));
  return upper;
}

std::optional<std::string> cp437FromUtf8(std::string_view utf8) {
  std::string bytes;
  bool changed = false;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    if (lead < 0x80) {
      bytes += utf8[i++];
      continue;
    }
    // Code page 437's upper half lies in U+00A0 to U+25A0: two or three bytes.
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
    if (length == 0 || i + length > utf8.size()) return std::nullopt;
    char32_t character = lead & (length == 2 ? 0x1F : 0x0F);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      character = (character << 6) | (next & 0x3F);
    }
    const std::uint8_t byte = cp437::upperHalfByteOf(character);
    if (byte == 0) return std::nullopt;
    bytes += static_cast<char>(byte);
    i += length;
    changed = true;
  }
  if (!changed) return std::nullopt;
  return bytes;
}

namespace {

/// The entries of one directory by their names in DOS's upper case, each
/// entry under its bytes read as code page 437 and, in a UTF-8 locale, under
/// the code page 437 bytes its UTF-8 characters stand for.
struct Listing {
  bool read = false;
  bool shared = false;  ///< a sticky directory that others may write
  uid_t owner = 0;
  std::unordered_map<std::string, std::vector<std::string>> byUpperCase;
};

Listing readListing(int directory) {
  Listing listing;
  const int fd = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return listing;
  DIR* entries = fdopendir(fd);
  if (entries == nullptr) {
    close(fd);
    return listing;
  }
  struct stat where;
  if (fstat(fd, &where) == 0) {
    listing.shared = isSharedStickyDirectory(where);
    listing.owner = where.st_uid;
  }
  const bool utf8 = localeIsUtf8();
  while (const dirent* entry = readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string key = dosUpperCase(name);
    listing.byUpperCase[key].emplace_back(name);
    if (!utf8) continue;
    if (const std::optional<std::string> dos = cp437FromUtf8(name)) {
      std::string readKey = dosUpperCase(*dos);
      if (readKey != key) listing.byUpperCase[readKey].emplace_back(name);
    }
  }
  listing.read = true;
  closedir(entries);
  return listing;
}

/// The listings kept while a ListingCache lives, by the directory's device
/// and inode; none kept otherwise.
struct DirectoryIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const DirectoryIdentity&) const = default;
};
struct IdentityHash {
  std::size_t operator()(const DirectoryIdentity& id) const {
    return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.inode) * 1000003u ^
                                      static_cast<std::uint64_t>(id.device));
  }
};
std::optional<std::unordered_map<DirectoryIdentity, Listing, IdentityHash>> cachedListings;

}  // namespace

ListingCache::ListingCache() {
  if (cachedListings) return;
  cachedListings.emplace();
  owner_ = true;
}

ListingCache::~ListingCache() {
  if (owner_) cachedListings.reset();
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

  Listing once;
  const Listing* listing = &once;
  struct stat identity;
  if (cachedListings && fstat(directory, &identity) == 0) {
    const DirectoryIdentity id{identity.st_dev, identity.st_ino};
    auto found = cachedListings->find(id);
    if (found == cachedListings->end())
      found = cachedListings->emplace(id, readListing(directory)).first;
    listing = &found->second;
  } else {
    once = readListing(directory);
  }
  // Every entry that equals the name without regard to case, by any
  // reading: its bytes, or, in a UTF-8 locale, its characters as code page
  // 437 bytes (CAF\x90.SCR and caf\x82.scr both for CAFÉ.SCR).
  const auto candidates = listing->byUpperCase.find(dosUpperCase(name));
  if (candidates == listing->byUpperCase.end()) return match;
  int trusted = 0;
  int untrusted = 0;
  std::string found;
  for (const std::string& candidate : candidates->second) {
    bool trust = true;
    if (listing->shared) {
      struct stat variant;
      trust = fstatat(directory, candidate.c_str(), &variant, AT_SYMLINK_NOFOLLOW) == 0 &&
              (isOwnUser(variant.st_uid) || sameUser(variant.st_uid, listing->owner));
    }
    if (trust) {
      ++trusted;
      found = candidate;
    } else {
      ++untrusted;
    }
  }
  if (trusted + untrusted > 1) {
    match.kind = MatchKind::ambiguous;
  } else if (untrusted == 1) {
    // The only entry that fits belongs to a stranger.
    match.kind = MatchKind::refused;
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
    location.found.assign(1, '/');
  }
  location.directory = Descriptor(openDirectoryToSearch(AT_FDCWD, start));
  if (!location.directory.valid()) {
    location.failure = LookupFailure::system;
    location.error = errno;
    return location;
  }
  std::vector<std::string> components = pathComponents(name);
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
    Descriptor next(openDirectoryToSearch(location.directory.get(), match.name.c_str()));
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
    Descriptor next(openDirectoryToSearch(location.directory.get(), parent.c_str()));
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
