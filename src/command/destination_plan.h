// The destination of a copy, found and judged without writing anything
// (planDestination): what the copy will write, or why it is refused.
//
// A regular destination is to be replaced by a new file under its name
// (destination.h) where the new file can carry what the old one carries: its
// owner, group and extended attributes. A regular file whose owner, group or
// extended attributes a new file could not be given, one with more than one
// hard link, a mounted file and one in an append-only directory (where no
// rename may take its name) are written in place instead, as cp writes them.
// A destination that names an open descriptor (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N) or that is not a regular file (a device, a FIFO) receives
// the data where it is and is never replaced. The device names of DOS
// (dos_devices.h) are never files: NUL discards, CON is standard output, PRN
// and LPTn the print spooler (print_spooler.h), AUX and COMn are not ready.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/copy_outcome.h"
#include "command/descriptor.h"
#include "common/copy_fault.h"

namespace kelvoma::command {

/// What the copy writes.
enum class DestinationKind : std::uint8_t {
  none,         ///< not found: a fault came first
  newFile,      ///< a new entry of its directory
  replace,      ///< a regular file, replaced by a new file under its name
  inPlace,      ///< a regular file written in place (truncated, written, flushed), as cp does
  throughLink,  ///< a link to no file: a new entry of the directory where it leads
  descriptor,   ///< one of the process's open descriptors, written where it stands
  fifo,         ///< written where it is while a reader has it open; with none, "Not ready"
  device,       ///< a device, written where it is
  discard,      ///< NUL: the data goes nowhere
  console,      ///< CON: standard output
  printer,      ///< PRN, LPT1 to LPT3: the print spooler
};

using kelvoma::Refusal;

/// The destination as found before anything is written.
struct PlannedDestination {
  DestinationKind kind = DestinationKind::none;
  /// The directory the entry is in (path_descriptor.h): for a link to a
  /// regular file, the directory of the file it ends in.
  Descriptor directory;
  std::string name;                 ///< the entry in `directory`
  std::string entryInDirectory;     ///< the entry a directory receives; empty otherwise
  struct stat existing = {};        ///< the file there now (replace, fifo, device, descriptor)
  int descriptor = -1;              ///< for `descriptor`
  mode_t newMode = 0;               ///< a new file's permissions, less the umask
  Refusal refusal = Refusal::none;  ///< for a destination that is refused
  std::string refusedAt;            ///< the path of the file or directory refused
  /// For `throughLink`: the link as it was followed, in its directory; the
  /// new file is made only while that link is still there.
  Descriptor linkDirectory;
  std::string linkName;
  struct stat link = {};
  /// For `fifo` and `device`: `name` is a link to it, which its open follows
  /// again; no other open of the destination follows a link.
  bool nameIsLink = false;
  /// For `inPlace`: the file is the join's first part, which stays where
  /// it is; the other parts are written after it.
  bool keepsFirstPart = false;
};

/// What the destination is judged by: the name as written (none: the
/// current directory), the first source's entry name (the entry a directory
/// receives) and the sources that were opened, and whether the copy is a
/// join, which may name one of its own sources as the destination (the
/// sources are all read before the destination is replaced).
struct DestinationQuery {
  std::optional<std::string_view> written;
  std::string_view sourceEntry;
  mode_t sourceMode = 0644;
  std::vector<const struct stat*> sources;
  bool join = false;
  /// A join's first part, when it was opened: written in place, the
  /// destination may be that file (by any of its names) and have the other
  /// parts added after it.
  const struct stat* firstPart = nullptr;
  /// The fewest bytes the copy writes (the binary parts' sizes: a text part
  /// may end early at its end mark).
  off_t leastLength = 0;
};

/// Finds the destination and judges it by the rights of the process, the
/// kernel's rules for O_CREAT in sticky directories, the attributes of the
/// file and its directory and what a replace can keep; opens nothing for
/// writing. ok when the copy may go ahead as `planned` says.
CopyOutcome planDestination(const DestinationQuery& query, PlannedDestination& planned);

/// For a destination planned as a file: diskFull when the query's least
/// length cannot be written there, past the process's file size limit or
/// beyond the free room of its file system (with what the old file holds,
/// for one written in place); else copied.
CopyOutcome judgeRoom(const DestinationQuery& query, const PlannedDestination& planned);

}  // namespace kelvoma::command
