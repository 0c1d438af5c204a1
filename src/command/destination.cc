#include "command/destination.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command/dos_devices.h"
#include "command/drive_letters.h"
#include "command/kept_attributes.h"
#include "command/name_lookup.h"
#include "command/open_descriptors.h"
#include "command/temporary_file.h"

namespace kelvoma::command {

namespace {

void syncDirectory(int directory) {
  Descriptor entries(openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The new name is in place either way; a directory that cannot be synced
  // (some file systems refuse) only loses the guarantee against a power cut.
  if (entries.valid() && fsync(entries.get()) != 0) {
  }
}

/// The statx attributes of the file open as `fd` (an O_PATH descriptor will do).
std::uint64_t attributesOf(int fd) {
  struct statx status;
  if (statx(fd, "", AT_EMPTY_PATH, 0, &status) != 0) return 0;
  return status.stx_attributes & status.stx_attributes_mask;
}

bool isMountPoint(int fd) { return (attributesOf(fd) & STATX_ATTR_MOUNT_ROOT) != 0; }

}  // namespace

struct Destination::State {
  // Written in place: a descriptor of the process (not ours to close) or a
  // device or FIFO opened by name.
  int borrowed = -1;
  Descriptor inPlace;
  // A regular file written in place: truncated by start(), flushed by
  // commit(); readable too when `readable`.
  bool overwrites = false;
  bool readable = false;
  // The print spooler that takes what is written to `inPlace`, a pipe.
  int spooler = -1;

  // Replaced or created: the new file, its directory and its future name.
  Descriptor directory;
  std::string name;
  Descriptor fresh;
  bool unnamed = false;
  bool direct = false;    ///< made under its own name, in an append-only directory
  std::string temporary;  ///< the named temporary file's name, while it exists
  CleanupHandlers handlers;
  bool hasOld = false;
  Descriptor oldFile;
  struct stat old = {};
  // A file the kernel created through a dangling link, removed if the copy fails.
  bool createdThroughLink = false;
  struct stat created = {};
  // The new file that start() makes, with this mode (less the umask).
  bool needsFresh = false;
  mode_t freshMode = 0;

  ~State() { discard(); }

  void forgetTemporary() {
    SignalBlock block;
    forgetPending();
    temporary.clear();
    handlers.restore();
  }

  void discard() {
    if (spooler >= 0) {
      // A copy that failed is not printed in part.
      kill(spooler, SIGTERM);
      inPlace.reset();
      spoolerTookJob(spooler);
      spooler = -1;
    }
    fresh.reset();
    if (!temporary.empty()) {
      SignalBlock block;
      unlinkat(directory.get(), temporary.c_str(), 0);
      forgetTemporary();
    }
    if (createdThroughLink) {
      struct stat status;
      if (fstatat(directory.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
          sameFile(status, created) && status.st_size == 0) {
        unlinkat(directory.get(), name.c_str(), 0);
      }
      createdThroughLink = false;
    }
  }

  /// Makes the new file in `directory`: unnamed where the file system can,
  /// else under a fresh name.
  CopyOutcome createFresh(mode_t mode) {
    // Open for reading too, so that /V can read the new content back.
    fresh = Descriptor(openat(directory.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    if (fresh.valid()) {
      unnamed = true;
      return CopyOutcome::copied;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != ENOENT && errno != EINVAL) {
      return destinationOutcome(errno);
    }
    if (!hasOld && (attributesOf(directory.get()) & STATX_ATTR_APPEND) != 0) {
      // An append-only directory keeps every name it was given: a named
      // temporary file could never be taken away again. The new file is
      // made under its own name.
      fresh = Descriptor(openat(directory.get(), name.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
      if (!fresh.valid()) return destinationOutcome(errno);
      direct = true;
      return CopyOutcome::copied;
    }
    handlers.install();
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string candidate = temporaryName();
      SignalBlock block;
      fresh = Descriptor(openat(directory.get(), candidate.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
      if (fresh.valid()) {
        temporary = candidate;
        notePending(directory.get(), candidate);
        return CopyOutcome::copied;
      }
      if (errno != EEXIST) return destinationOutcome(errno);
    }
    return CopyOutcome::accessDenied;
  }

  /// Gives the unnamed new file the name `as`; false with errno set.
  bool linkUnnamed(const std::string& as) {
    if (linkat(fresh.get(), "", directory.get(), as.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fresh.get());
    return linkat(AT_FDCWD, path, directory.get(), as.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }

  CopyOutcome nameFresh() {
    if (direct) return fresh.closeChecked() ? CopyOutcome::copied : destinationOutcome(errno);
    if (unnamed && !hasOld) {
      if (!linkUnnamed(name)) return destinationOutcome(errno);
      return fresh.closeChecked() ? CopyOutcome::copied : destinationOutcome(errno);
    }
    if (unnamed) {
      // A name only for the moment between the link and the rename, with the
      // cleanup signals held back.
      SignalBlock block;
      std::string candidate;
      for (int attempt = 0;; ++attempt) {
        candidate = temporaryName();
        if (linkUnnamed(candidate)) break;
        if (errno != EEXIST || attempt == 100) return destinationOutcome(errno);
      }
      if (renameat(directory.get(), candidate.c_str(), directory.get(), name.c_str()) != 0) {
        int error = errno;
        unlinkat(directory.get(), candidate.c_str(), 0);
        return destinationOutcome(error);
      }
      return fresh.closeChecked() ? CopyOutcome::copied : destinationOutcome(errno);
    }
    if (!fresh.closeChecked()) return destinationOutcome(errno);
    SignalBlock block;
    int renamed = hasOld
                      ? renameat(directory.get(), temporary.c_str(), directory.get(), name.c_str())
                      : renameat2(directory.get(), temporary.c_str(), directory.get(), name.c_str(),
                                  RENAME_NOREPLACE);
    if (renamed != 0 && !hasOld && errno == EINVAL) {
      // A file system without RENAME_NOREPLACE: a second name, then the first one goes.
      renamed = linkat(directory.get(), temporary.c_str(), directory.get(), name.c_str(), 0);
      if (renamed == 0) unlinkat(directory.get(), temporary.c_str(), 0);
    }
    if (renamed != 0) return destinationOutcome(errno);
    forgetTemporary();
    return CopyOutcome::copied;
  }

  CopyOutcome commit() {
    if (borrowed >= 0) return CopyOutcome::copied;
    if (spooler >= 0) {
      const bool closed = inPlace.closeChecked();
      const bool taken = spoolerTookJob(spooler);
      spooler = -1;
      return closed && taken ? CopyOutcome::copied : CopyOutcome::notReady;
    }
    if (overwrites && fsync(inPlace.get()) != 0 && errno != EINVAL) {
      return destinationOutcome(errno);
    }
    if (inPlace.valid()) {
      return inPlace.closeChecked() ? CopyOutcome::copied : destinationOutcome(errno);
    }
    if (fsync(fresh.get()) != 0 && errno != EINVAL) return destinationOutcome(errno);
    if (hasOld) {
      CopyOutcome kept = keepWhatItCarried(oldFile.get(), old, fresh.get());
      if (kept != CopyOutcome::copied) return kept;
      if (fsync(fresh.get()) != 0 && errno != EINVAL) return destinationOutcome(errno);
    }
    CopyOutcome named = nameFresh();
    if (named != CopyOutcome::copied) return named;
    createdThroughLink = false;
    syncDirectory(directory.get());
    return CopyOutcome::copied;
  }
};

namespace {

/// The level of fs.protected_regular (or of fs.protected_fifos): whether the
/// kernel refuses an O_CREAT open of an existing file of another owner in a
/// sticky directory that others may write (1: all may write it; 2: its group
/// may too).
int protectionLevel(const char* setting) {
  Descriptor file(::open(setting, O_RDONLY | O_CLOEXEC));
  char value = '0';
  if (!file.valid() || read(file.get(), &value, 1) != 1) return 0;
  return value - '0';
}

/// True when the kernel refuses the O_CREAT open a copy makes of `file` in
/// `directory`, as for `cat > name`, because of the sticky rule.
bool stickyRuleRefuses(const struct stat& directory, const struct stat& file) {
  if ((directory.st_mode & S_ISVTX) == 0) return false;
  if (file.st_uid == geteuid() || file.st_uid == directory.st_uid) return false;
  int level = 0;
  if (S_ISREG(file.st_mode)) {
    level = protectionLevel("/proc/sys/fs/protected_regular");
  } else if (S_ISFIFO(file.st_mode)) {
    level = protectionLevel("/proc/sys/fs/protected_fifos");
  }
  // A directory all may write is held to the rule even where the system does
  // not apply it: the file another user put there is never written.
  return (directory.st_mode & S_IWOTH) != 0 || (level >= 2 && (directory.st_mode & S_IWGRP) != 0);
}

/// The path of the open descriptor `fd` (with `name` in it, when given).
std::string pathOf(int fd, const std::string& name = "") {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  std::vector<char> buffer(4096);
  ssize_t length = readlink(link, buffer.data(), buffer.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return name;
  std::string path(buffer.data(), static_cast<std::size_t>(length));
  if (name.empty()) return path;
  return path == "/" ? path + name : path + "/" + name;
}

CopyOutcome refuse(PlannedDestination& planned, CopyOutcome outcome, Refusal refusal,
                   std::string at) {
  planned.refusal = refusal;
  planned.refusedAt = std::move(at);
  return outcome;
}

/// copied when the process may write `name` in `directory`, by the kernel's
/// own check of the rights (ACLs among them).
CopyOutcome mayWrite(int directory, const std::string& name, PlannedDestination& planned) {
  if (faccessat(directory, name.c_str(), W_OK, AT_EACCESS) != 0) {
    return refuse(planned, destinationOutcome(errno), Refusal::fileNotWritable,
                  pathOf(directory, name));
  }
  return CopyOutcome::copied;
}

/// copied when the directory takes a new entry, and, when `renamedOver`,
/// lets it replace one: a directory that is append-only or immutable
/// refuses the rename.
CopyOutcome takesNewFile(int directory, bool renamedOver, PlannedDestination& planned) {
  if (faccessat(directory, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    return refuse(planned, destinationOutcome(errno), Refusal::directoryNotWritable,
                  pathOf(directory));
  }
  const std::uint64_t attributes = attributesOf(directory);
  if ((attributes & STATX_ATTR_IMMUTABLE) != 0 ||
      (renamedOver && (attributes & STATX_ATTR_APPEND) != 0)) {
    return refuse(planned, CopyOutcome::accessDenied, Refusal::directoryKeepsNames,
                  pathOf(directory));
  }
  return CopyOutcome::copied;
}

bool isAnySource(const DestinationQuery& query, const struct stat& status) {
  for (const struct stat* source : query.sources) {
    if (source != nullptr && sameFile(*source, status)) return true;
  }
  return false;
}

/// A device of DOS as the destination.
CopyOutcome planDevice(const DestinationQuery& query, DosDevice device,
                       PlannedDestination& planned) {
  switch (device) {
    case DosDevice::nul:
      planned.kind = DestinationKind::discard;
      return CopyOutcome::copied;
    case DosDevice::console:
      // Standard output may itself be the source.
      if (fstat(STDOUT_FILENO, &planned.existing) == 0 && isAnySource(query, planned.existing))
        return CopyOutcome::ontoItself;
      planned.kind = DestinationKind::console;
      return CopyOutcome::copied;
    case DosDevice::printer:
      if (!spoolerFound()) return CopyOutcome::notReady;
      planned.kind = DestinationKind::printer;
      return CopyOutcome::copied;
    case DosDevice::serial:
    case DosDevice::none:
      break;
  }
  return CopyOutcome::notReady;
}

/// A destination that is one of the process's open descriptors.
CopyOutcome planDescriptor(const DestinationQuery& query, int fd, PlannedDestination& planned) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return CopyOutcome::pathNotFound;
  if ((flags & O_ACCMODE) == O_RDONLY || (flags & O_PATH) != 0) return CopyOutcome::accessDenied;
  if (fstat(fd, &planned.existing) != 0) return CopyOutcome::writeFault;
  if (isAnySource(query, planned.existing)) return CopyOutcome::ontoItself;
  planned.kind = DestinationKind::descriptor;
  planned.descriptor = fd;
  return CopyOutcome::copied;
}

/// A destination that makes a new entry `name` in `directory` (a new file,
/// or one made through a link to no file), when the directory takes one.
CopyOutcome planNewEntry(DestinationKind kind, Descriptor directory, std::string name,
                         PlannedDestination& planned) {
  if (CopyOutcome allowed = takesNewFile(directory.get(), false, planned);
      allowed != CopyOutcome::copied)
    return allowed;
  planned.kind = kind;
  planned.directory = std::move(directory);
  planned.name = std::move(name);
  return CopyOutcome::copied;
}

/// The destination `name` in `directory`, which exists under that name (as a
/// file, a link or something else) with the status `entry` of its own.
CopyOutcome planExisting(const DestinationQuery& query, Descriptor directory,
                         const std::string& name, const struct stat& entry,
                         PlannedDestination& planned) {
  struct stat directoryStatus;
  if (fstat(directory.get(), &directoryStatus) != 0) return CopyOutcome::writeFault;
  struct stat reached;
  if (fstatat(directory.get(), name.c_str(), &reached, 0) != 0) {
    if (errno != ENOENT) return destinationOutcome(errno);
    // A link to no file: the kernel's open follows it or not, by its rules
    // for links, and makes the file where it ends.
    return planNewEntry(DestinationKind::throughLink, std::move(directory), name, planned);
  }
  // A regular file may be a source of a join, which is read before the
  // destination is replaced; anything else is written while it is read.
  const bool replaceable = S_ISREG(reached.st_mode) && query.join;
  if (isAnySource(query, reached) && !replaceable) return CopyOutcome::ontoItself;
  if (S_ISDIR(reached.st_mode)) {
    return refuse(planned, CopyOutcome::accessDenied, Refusal::isDirectory,
                  pathOf(directory.get(), name));
  }
  if (S_ISSOCK(reached.st_mode)) return CopyOutcome::notReady;

  // Opened by the kernel as the copy opens it (links followed by its rules),
  // but only as a path: nothing is written, a FIFO's reader sees nothing.
  Descriptor file(openWithoutDescriptorLinks(directory.get(), name, O_PATH | O_CLOEXEC, 0));
  if (!file.valid()) return destinationOutcome(errno);
  if (fstat(file.get(), &planned.existing) != 0) return CopyOutcome::writeFault;
  const struct stat& status = planned.existing;
  if (!sameFile(status, reached)) return CopyOutcome::accessDenied;
  if (CopyOutcome allowed = mayWrite(directory.get(), name, planned);
      allowed != CopyOutcome::copied)
    return allowed;
  if (!S_ISREG(status.st_mode)) {
    if (stickyRuleRefuses(directoryStatus, status)) {
      return refuse(planned, CopyOutcome::accessDenied, Refusal::stickyDirectory,
                    pathOf(directory.get(), name));
    }
    planned.kind = S_ISFIFO(status.st_mode) ? DestinationKind::fifo : DestinationKind::device;
    planned.directory = std::move(directory);
    planned.name = name;
    return CopyOutcome::copied;
  }
  const std::uint64_t attributes = attributesOf(file.get());
  if ((attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0) {
    return refuse(planned, CopyOutcome::accessDenied, Refusal::fileLocked,
                  pathOf(directory.get(), name));
  }
  // A regular file: replaced where it is, in the directory of its target
  // when the name is a link.
  if (S_ISREG(entry.st_mode)) {
    planned.directory = std::move(directory);
    planned.name = name;
  } else if (!locateOpenFile(file.get(), status, planned.directory, planned.name)) {
    return CopyOutcome::accessDenied;
  }
  if (fstat(planned.directory.get(), &directoryStatus) != 0) return CopyOutcome::writeFault;
  if (stickyRuleRefuses(directoryStatus, status)) {
    return refuse(planned, CopyOutcome::accessDenied, Refusal::stickyDirectory,
                  pathOf(planned.directory.get(), planned.name));
  }
  // Written in place, as cp writes it: a mounted file and one with other
  // names (a new file would take this name only), one whose owner, group or
  // attributes a new file could not carry, one whose name no rename may
  // take (an append-only directory). Written in place, a source would be
  // read while it is written.
  auto overwrite = [&] {
    if (isAnySource(query, status)) return CopyOutcome::ontoItself;
    planned.kind = DestinationKind::overwrite;
    return CopyOutcome::copied;
  };
  if ((attributes & STATX_ATTR_MOUNT_ROOT) != 0 || status.st_nlink > 1) return overwrite();
  if (replaceKeeps(file.get(), status) != KeptAttributes::all) return overwrite();
  if (faccessat(planned.directory.get(), ".", W_OK | X_OK, AT_EACCESS) == 0 &&
      (attributesOf(planned.directory.get()) & STATX_ATTR_APPEND) != 0)
    return overwrite();
  if (CopyOutcome allowed = takesNewFile(planned.directory.get(), true, planned);
      allowed != CopyOutcome::copied)
    return allowed;
  planned.kind = DestinationKind::replace;
  return CopyOutcome::copied;
}

}  // namespace

CopyOutcome planDestination(const DestinationQuery& query, PlannedDestination& planned) {
  planned = PlannedDestination();
  const std::optional<std::string_view> written = query.written;
  if (written && written->find('\0') != std::string_view::npos) return CopyOutcome::invalidPath;
  if (written && dosDeviceNamed(*written) != DosDevice::none) {
    return planDevice(query, dosDeviceNamed(*written), planned);
  }
  if (written) {
    std::optional<std::string> host = withDriveDirectory(*written);
    if (!host) return CopyOutcome::invalidDrive;
    if (std::optional<int> fd = descriptorNamed(*host)) return planDescriptor(query, *fd, planned);
  }

  Descriptor directory;
  std::string name;
  bool intoDirectory = !written;
  if (!written) {
    directory = Descriptor(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) return destinationOutcome(errno);
  } else {
    Location where = locate(*written);
    switch (where.failure) {
      case LookupFailure::ambiguous:
        return CopyOutcome::destinationAmbiguous;
      case LookupFailure::refused:
        return CopyOutcome::accessDenied;
      case LookupFailure::invalidDrive:
        return CopyOutcome::invalidDrive;
      case LookupFailure::system:
        return destinationOutcome(where.error);
      case LookupFailure::none:
        break;
    }
    struct stat status;
    bool found = fstatat(where.directory.get(), where.entry.c_str(), &status, 0) == 0;
    if (!found && errno != ENOENT) return destinationOutcome(errno);
    if (found && S_ISDIR(status.st_mode)) {
      directory = Descriptor(
          openat(where.directory.get(), where.entry.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!directory.valid()) return destinationOutcome(errno);
      intoDirectory = true;
    } else if (where.trailingSeparator) {
      // "NAME\" asks for a directory that is not there.
      return CopyOutcome::pathNotFound;
    } else {
      directory = std::move(where.directory);
      name = std::move(where.entry);
    }
  }
  if (intoDirectory) {
    EntryMatch match = matchEntry(directory.get(), query.sourceEntry);
    if (match.kind == MatchKind::ambiguous) return CopyOutcome::destinationAmbiguous;
    if (match.kind == MatchKind::refused) return CopyOutcome::accessDenied;
    name = std::move(match.name);
    planned.entryInDirectory = name;
    // A directory's entry of a device's name is the device, as in DOS.
    if (dosDeviceNamed(name) != DosDevice::none) {
      return planDevice(query, dosDeviceNamed(name), planned);
    }
  }

  struct stat entry;
  if (fstatat(directory.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
    return planExisting(query, std::move(directory), name, entry, planned);
  }
  if (errno != ENOENT) return destinationOutcome(errno);
  // A new file takes the source's permissions less the umask, which open applies.
  planned.newMode = query.sourceMode & 0777;
  return planNewEntry(DestinationKind::newFile, std::move(directory), std::move(name), planned);
}

Destination::Destination(PlannedDestination& planned)
    : planned_(planned), state_(std::make_unique<State>()) {}
Destination::~Destination() = default;

int Destination::descriptor() const {
  if (state_->borrowed >= 0) return state_->borrowed;
  if (state_->inPlace.valid()) return state_->inPlace.get();
  return state_->fresh.get();
}

CopyOutcome Destination::commit() { return state_->commit(); }

bool Destination::replacesExisting() const {
  return (state_->hasOld && !state_->createdThroughLink) || state_->overwrites;
}

bool Destination::replacesFile(const struct stat& status) const {
  return state_->hasOld && !state_->createdThroughLink && sameFile(state_->old, status);
}

bool Destination::readsBack() const {
  return state_->overwrites ? state_->readable : !writesInPlace();
}

bool Destination::writesInPlace() const { return state_->borrowed >= 0 || state_->inPlace.valid(); }

bool Destination::writesInPlaceTo(const struct stat& status) const {
  struct stat here;
  return writesInPlace() && fstat(descriptor(), &here) == 0 && sameFile(here, status);
}

CopyOutcome Destination::start() {
  State& state = *state_;
  if (state.overwrites && ftruncate(state.inPlace.get(), 0) != 0) return destinationOutcome(errno);
  if (!state.needsFresh) return CopyOutcome::copied;
  state.needsFresh = false;
  return state.createFresh(state.freshMode);
}

CopyOutcome Destination::open() {
  State& state = *state_;
  PlannedDestination& planned = planned_;
  const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  switch (planned.kind) {
    case DestinationKind::none:
      return CopyOutcome::writeFault;
    case DestinationKind::descriptor:
      state.borrowed = planned.descriptor;
      return CopyOutcome::copied;
    case DestinationKind::newFile:
      state.directory = std::move(planned.directory);
      state.name = planned.name;
      state.needsFresh = true;
      state.freshMode = planned.newMode;
      return CopyOutcome::copied;
    case DestinationKind::fifo:
    case DestinationKind::device: {
      // Never waits: a FIFO without a reader fails with ENXIO.
      Descriptor file(openWithoutDescriptorLinks(planned.directory.get(), planned.name, flags, 0));
      if (!file.valid()) return destinationOutcome(errno);
      struct stat status;
      if (fstat(file.get(), &status) != 0) return CopyOutcome::writeFault;
      // Another file took its name since it was found.
      if (!sameFile(status, planned.existing)) return CopyOutcome::accessDenied;
      if (!clearNonBlocking(file.get())) return CopyOutcome::writeFault;
      state.inPlace = std::move(file);
      return CopyOutcome::copied;
    }
    case DestinationKind::replace: {
      Descriptor file(
          openWithoutDescriptorLinks(planned.directory.get(), planned.name, flags | O_NOFOLLOW, 0));
      if (!file.valid() && errno == ETXTBSY) {
        // A program that is running: the kernel has granted the write before
        // it refused to share it, and the file can still be replaced.
        file = Descriptor(openWithoutDescriptorLinks(
            planned.directory.get(), planned.name,
            O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW, 0));
      }
      if (!file.valid()) return destinationOutcome(errno);
      struct stat status;
      if (fstat(file.get(), &status) != 0) return CopyOutcome::writeFault;
      if (!sameFile(status, planned.existing) || !S_ISREG(status.st_mode))
        return CopyOutcome::accessDenied;
      state.directory = std::move(planned.directory);
      state.name = planned.name;
      state.hasOld = true;
      state.old = status;
      state.oldFile = std::move(file);
      state.needsFresh = true;
      state.freshMode = S_IRUSR | S_IWUSR;
      return CopyOutcome::copied;
    }
    case DestinationKind::overwrite: {
      // Read too where it may, for /V.
      Descriptor file(
          openWithoutDescriptorLinks(planned.directory.get(), planned.name,
                                     O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW, 0));
      state.readable = file.valid();
      if (!file.valid()) {
        file = Descriptor(openWithoutDescriptorLinks(planned.directory.get(), planned.name,
                                                     flags | O_NOFOLLOW, 0));
      }
      if (!file.valid()) return destinationOutcome(errno);
      struct stat status;
      if (fstat(file.get(), &status) != 0) return CopyOutcome::writeFault;
      if (!sameFile(status, planned.existing) || !S_ISREG(status.st_mode))
        return CopyOutcome::accessDenied;
      if (!clearNonBlocking(file.get())) return CopyOutcome::writeFault;
      state.inPlace = std::move(file);
      state.overwrites = true;
      return CopyOutcome::copied;
    }
    case DestinationKind::discard:
      state.inPlace = Descriptor(::open("/dev/null", O_WRONLY | O_CLOEXEC));
      return state.inPlace.valid() ? CopyOutcome::copied : CopyOutcome::notReady;
    case DestinationKind::console:
      state.borrowed = STDOUT_FILENO;
      return CopyOutcome::copied;
    case DestinationKind::printer: {
      int spooler = -1;
      state.inPlace = Descriptor(startSpooler(spooler));
      if (!state.inPlace.valid()) return CopyOutcome::notReady;
      state.spooler = spooler;
      return CopyOutcome::copied;
    }
    case DestinationKind::throughLink:
      break;
  }
  // A link to no file: the kernel's own open, as for `cat > name`, follows
  // it by its rules for links and makes the file.
  Descriptor file(openWithoutDescriptorLinks(planned.directory.get(), planned.name, flags | O_CREAT,
                                             planned.newMode | 0600));
  if (!file.valid()) return destinationOutcome(errno);
  struct stat status;
  if (fstat(file.get(), &status) != 0) return CopyOutcome::writeFault;
  if (!S_ISREG(status.st_mode)) {
    if (!clearNonBlocking(file.get())) return CopyOutcome::writeFault;
    state.inPlace = std::move(file);
    return CopyOutcome::copied;
  }
  if (!locateOpenFile(file.get(), status, state.directory, state.name))
    return CopyOutcome::accessDenied;
  state.createdThroughLink = true;
  state.created = status;
  if (isMountPoint(file.get())) return CopyOutcome::mountedFile;
  state.hasOld = true;
  state.old = status;
  state.oldFile = std::move(file);
  state.needsFresh = true;
  state.freshMode = S_IRUSR | S_IWUSR;
  return CopyOutcome::copied;
}

}  // namespace kelvoma::command
