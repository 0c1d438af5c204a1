// How kelvoma-command finds a name written in the manner of DOS on a POSIX file
// system: a backslash separates path components as a slash does, a drive
// letter stands for the directory mapped to it (drive_letters.h), and a
// component that does not exist as written stands for the one entry of its
// directory that equals it without regard to case.
//
// The name is walked one component at a time, each directory opened by the
// kernel relative to the one before, so that the kernel alone follows symbolic
// links and applies its rules for them (fs.protected_symlinks among them)
// exactly as for any open by the same user. kelvoma-command reads a link only
// where the kernel has followed it to no file, to find where a file made
// through it would be made (linkTarget).
//
// A case variant is an entry that another user could have put there to catch a
// name that does not exist. In a sticky directory that others may write (the
// kind of /tmp), a variant is taken only when it belongs to the user running
// the copy or to the directory's owner, the same owners the kernel trusts for
// links and for O_CREAT there (an owner the user namespace leaves unmapped is
// neither, user_ids.h); any other variant makes the lookup fail with EACCES
// instead of serving the name.
//
// A DOS list writes names in code page 437, and DOS compares them in its
// upper case, which covers code page 437's letters (é 0x82 is É 0x90). A
// component that does not exist as written stands for the entry that equals
// it in that upper case, an entry's name read as code page 437 bytes or, in a
// UTF-8 locale, as the code page 437 bytes its UTF-8 characters stand for
// (`CAF\x90.SCR` and `caf\x82.scr` both find `CAFÉ.SCR`, as a DOS file system
// mounted with a UTF-8 character set shows it), under the same rules of
// trust. Several entries that fit, by any reading, make the name ambiguous.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "command/descriptor.h"

namespace kelvoma::command {

/// The written name with every backslash turned into a slash.
std::string toHostSeparators(std::string_view written);

enum class MatchKind : std::uint8_t {
  exact,      ///< an entry of that name exists (or cannot be looked at)
  variant,    ///< one entry equals it without regard to case
  absent,     ///< nothing fits
  ambiguous,  ///< several entries fit, none exactly
  refused,    ///< the only entries that fit are variants from untrusted owners
};

struct EntryMatch {
  MatchKind kind = MatchKind::absent;
  std::string name;  ///< the entry to use: the variant, or the name as written
};

/// `name` with each byte of 128 and above read as its code page 437
/// character in UTF-8, in a UTF-8 locale (LC_CTYPE); nothing when the locale
/// is another or `name` has no such byte.
std::optional<std::string> cp437Reading(std::string_view name);

/// `name`, a DOS name, in upper case as DOS makes it (cp437::toUpper).
std::string dosUpperCase(std::string_view name);

/// The code page 437 bytes that `utf8` reads as: none when it is not UTF-8,
/// holds a character that code page 437's upper half does not have, or is
/// ASCII alone.
std::optional<std::string> cp437FromUtf8(std::string_view utf8);

/// The entry of the directory open as `directory` that `name` stands for:
/// the name itself when it exists, else the one entry that equals it in
/// DOS's upper case by any reading, none when several do (ambiguous).
EntryMatch matchEntry(int directory, std::string_view name);

/// While one lives, matchEntry reads each directory once, the first time a
/// name in it is not found as written, and keeps its entries (by the
/// directory's device and inode) for every later name: for kelvoma --check,
/// which looks up the names of many copies and changes no directory. Nested
/// caches share the outermost one.
class ListingCache {
 public:
  ListingCache();
  ~ListingCache();
  ListingCache(const ListingCache&) = delete;
  ListingCache& operator=(const ListingCache&) = delete;

 private:
  bool owner_ = false;
};

enum class LookupFailure : std::uint8_t { none, system, ambiguous, refused, invalidDrive };

/// Where a written name leads: an open directory (path_descriptor.h) and
/// the matched name of the last component in it.
struct Location {
  LookupFailure failure = LookupFailure::none;
  int error = 0;  ///< errno for a system failure, EACCES for a refused variant
  Descriptor directory;
  std::string entry;               ///< "." for a name that ends at a directory ("/", "a/..")
  bool trailingSeparator = false;  ///< the written name ends with a separator
  /// The name as found, with slashes: each component as it was matched, from
  /// the drive's directory or the root where the name starts there, else
  /// relative to the current directory ("screens/CAFÉ.SCR" for
  /// "SCREENS\CAF\x90.SCR"). Complete only when `failure` is none.
  std::string found;
};

/// Walks `written` from the current directory (from the root for a name that
/// starts with a separator, from the drive's directory for a name on a
/// drive), matching each component. The drive's directory is taken as it is
/// named, without matching.
Location locate(std::string_view written);

/// Where the file is made that an open with O_CREAT makes through `link`, a
/// link in `directory` that leads to no file: the directory (a descriptor of
/// path_descriptor.h) and the entry that the last link of the chain names, each
/// directory of the way opened by the kernel by its rules for links. The
/// caller has had the kernel follow the link to no file (ENOENT), so its
/// rules let it through. A chain that changes meanwhile or ends in a
/// separator fails: EACCES or EISDIR, as O_CREAT does.
Location linkTarget(int directory, const std::string& link);

}  // namespace kelvoma::command
