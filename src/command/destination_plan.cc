#include "command/destination_plan.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "command/dos_devices.h"
#include "command/drive_letters.h"
#include "command/file_attributes.h"
#include "command/kept_attributes.h"
#include "command/name_lookup.h"
#include "command/open_descriptors.h"
#include "command/path_descriptor.h"
#include "command/print_spooler.h"
#include "command/source_copy.h"
#include "command/sticky_protection.h"
#include "command/user_ids.h"

namespace kelvoma::command {

namespace {

/// True when the kernel refuses the O_CREAT open a copy makes of `file` in
/// `directory`, as for `cat > name`, because of the sticky rule.
bool stickyRuleRefuses(const struct stat& directory, const struct stat& file) {
  if ((directory.st_mode & S_ISVTX) == 0) return false;
  // An owner the user namespace leaves unmapped is held to the rule: it may
  // be anyone.
  if (isOwnUser(file.st_uid) || sameUser(file.st_uid, directory.st_uid)) return false;
  int level = 0;
  if (S_ISREG(file.st_mode)) {
    level = protectedRegularLevel();
  } else if (S_ISFIFO(file.st_mode)) {
    level = protectedFifosLevel();
  }
  // A directory all may write is held to the rule even where the system does
  // not apply it: the file another user put there is never written.
  return (directory.st_mode & S_IWOTH) != 0 || (level >= 2 && (directory.st_mode & S_IWGRP) != 0);
}

/// The path of the open descriptor `fd` (with `name` in it, when given),
/// or `name` alone when the kernel cannot tell it.
std::string pathOf(int fd, const std::string& name = "") {
  return pathOfOpenFile(fd, name).value_or(name);
}

CopyOutcome refuse(PlannedDestination& planned, CopyOutcome outcome, Refusal refusal,
                   std::string at) {
  planned.refusal = refusal;
  planned.refusedAt = std::move(at);
  return outcome;
}

/// ok when the process may write `name` in `directory`, by the kernel's
/// own check of the rights (ACLs among them).
CopyOutcome mayWrite(int directory, const std::string& name, PlannedDestination& planned) {
  if (faccessat(directory, name.c_str(), W_OK, AT_EACCESS) != 0) {
    return refuse(planned, destinationOutcome(errno), Refusal::fileNotWritable,
                  pathOf(directory, name));
  }
  return CopyOutcome::ok;
}

/// ok when the directory takes a new entry, and, when `renamedOver`,
/// lets it replace one: a directory that is append-only or immutable
/// refuses the rename.
CopyOutcome takesNewFile(int directory, bool renamedOver, PlannedDestination& planned) {
  if (faccessat(directory, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    return refuse(planned, destinationOutcome(errno), Refusal::directoryNotWritable,
                  pathOf(directory));
  }
  const FileAttributes attributes = attributesOf(directory);
  if (attributes.immutable || (renamedOver && attributes.appendOnly)) {
    return refuse(planned, CopyOutcome::accessDenied, Refusal::directoryKeepsNames,
                  pathOf(directory));
  }
  return CopyOutcome::ok;
}

/// True when standard output or standard error is the file `status`, by
/// whatever name: the copy's messages would be written into its data.
bool isStandardStream(const struct stat& status) {
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat stream;
    if (fstat(fd, &stream) == 0 && sameFile(stream, status)) return true;
  }
  return false;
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
      return CopyOutcome::ok;
    case DosDevice::console:
      // Standard output may itself be the source.
      if (fstat(STDOUT_FILENO, &planned.existing) == 0 && isAnySource(query, planned.existing))
        return CopyOutcome::ontoItself;
      planned.kind = DestinationKind::console;
      return CopyOutcome::ok;
    case DosDevice::printer:
      if (!spoolerFound()) return CopyOutcome::notReady;
      planned.kind = DestinationKind::printer;
      return CopyOutcome::ok;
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
  if (!writableDescriptorFlags(flags)) return CopyOutcome::accessDenied;
  if (fstat(fd, &planned.existing) != 0) return CopyOutcome::writeFault;
  if (isAnySource(query, planned.existing)) return CopyOutcome::ontoItself;
  planned.kind = DestinationKind::descriptor;
  planned.descriptor = fd;
  return CopyOutcome::ok;
}

/// A destination that makes a new entry `name` in `directory` (a new file,
/// or one made through a link to no file), when the directory takes one.
CopyOutcome planNewEntry(DestinationKind kind, Descriptor directory, std::string name,
                         PlannedDestination& planned) {
  if (CopyOutcome allowed = takesNewFile(directory.get(), false, planned);
      allowed != CopyOutcome::ok)
    return allowed;
  planned.kind = kind;
  planned.directory = std::move(directory);
  planned.name = std::move(name);
  return CopyOutcome::ok;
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
    // A link to no file, which the kernel follows (by its rules for links:
    // one it does not follow fails with EACCES): a new file where it leads,
    // as `cat > name` makes one, judged by the directory it is made in.
    Location target = linkTarget(directory.get(), name);
    if (target.failure != LookupFailure::none) return destinationOutcome(target.error);
    planned.linkDirectory = std::move(directory);
    planned.linkName = name;
    planned.link = entry;
    planned.newMode = query.sourceMode & 0777;
    return planNewEntry(DestinationKind::throughLink, std::move(target.directory),
                        std::move(target.entry), planned);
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

  // Found by the kernel as the copy opens it (links followed by its rules),
  // but only looked at: nothing is written, a FIFO's reader sees nothing.
  LookedAt file = lookWithoutDescriptorLinks(directory.get(), name);
  if (file.error != 0) return destinationOutcome(file.error);
  if (file.statFailed) return CopyOutcome::writeFault;
  planned.existing = file.status;
  const struct stat& status = planned.existing;
  if (!sameFile(status, reached)) return CopyOutcome::accessDenied;
  if (S_ISREG(status.st_mode) && isStandardStream(status)) return CopyOutcome::ontoItself;
  if (CopyOutcome allowed = mayWrite(directory.get(), name, planned); allowed != CopyOutcome::ok)
    return allowed;
  if (!S_ISREG(status.st_mode)) {
    if (stickyRuleRefuses(directoryStatus, status)) {
      return refuse(planned, CopyOutcome::accessDenied, Refusal::stickyDirectory,
                    pathOf(directory.get(), name));
    }
    planned.kind = S_ISFIFO(status.st_mode) ? DestinationKind::fifo : DestinationKind::device;
    planned.directory = std::move(directory);
    planned.name = name;
    planned.nameIsLink = S_ISLNK(entry.st_mode);
    return CopyOutcome::ok;
  }
  const FileAttributes attributes = attributesOf(file.file.get());
  if (attributes.immutable || attributes.appendOnly) {
    return refuse(planned, CopyOutcome::accessDenied, Refusal::fileLocked,
                  pathOf(directory.get(), name));
  }
  // A regular file: replaced where it is, in the directory of its target
  // when the name is a link.
  if (S_ISREG(entry.st_mode)) {
    planned.directory = std::move(directory);
    planned.name = name;
  } else if (!locateOpenFile(file, directory.get(), name, planned.directory, planned.name)) {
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
  // read while it is written, unless it is the join's first part and no
  // other: the other parts are then added after it.
  auto writeInPlace = [&] {
    std::size_t asSource = 0;
    for (const struct stat* source : query.sources) {
      if (source != nullptr && sameFile(*source, status)) ++asSource;
    }
    planned.keepsFirstPart =
        query.firstPart != nullptr && sameFile(*query.firstPart, status) && asSource == 1;
    if (asSource > 0 && !planned.keepsFirstPart) return CopyOutcome::ontoItself;
    planned.kind = DestinationKind::inPlace;
    return CopyOutcome::ok;
  };
  if (isMountRoot(attributes, status, planned.directory.get()) || status.st_nlink > 1)
    return writeInPlace();
  if (replaceKeeps(file.file.get(), status) != KeptAttributes::all) return writeInPlace();
  if (faccessat(planned.directory.get(), ".", W_OK | X_OK, AT_EACCESS) == 0 &&
      attributesOf(planned.directory.get()).appendOnly)
    return writeInPlace();
  if (CopyOutcome allowed = takesNewFile(planned.directory.get(), true, planned);
      allowed != CopyOutcome::ok)
    return allowed;
  planned.kind = DestinationKind::replace;
  return CopyOutcome::ok;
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
    directory = Descriptor(openDirectoryToSearch(AT_FDCWD, "."));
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
      directory = Descriptor(openDirectoryToSearch(where.directory.get(), where.entry.c_str()));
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

CopyOutcome judgeRoom(const DestinationQuery& query, const PlannedDestination& planned) {
  const bool inPlace = planned.kind == DestinationKind::inPlace;
  if (!inPlace && planned.kind != DestinationKind::replace &&
      planned.kind != DestinationKind::newFile)
    return CopyOutcome::ok;
  const auto length = static_cast<unsigned long long>(query.leastLength);
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      length > limit.rlim_cur)
    return CopyOutcome::diskFull;
  // The file system of the file itself for one written in place: a file
  // mounted over its name lives on another one than its directory.
  Descriptor file;
  if (inPlace) {
    file = Descriptor(openFileToLookAt(planned.directory.get(), planned.name.c_str()));
    struct stat status;
    if (!file.valid() || fstat(file.get(), &status) != 0 || !sameFile(status, planned.existing))
      return CopyOutcome::ok;
  }
  struct statvfs system;
  if (fstatvfs(inPlace ? file.get() : planned.directory.get(), &system) != 0)
    return CopyOutcome::ok;
  // Root may use the blocks kept back for it.
  unsigned long long room =
      static_cast<unsigned long long>(geteuid() == 0 ? system.f_bfree : system.f_bavail) *
      system.f_frsize;
  if (inPlace) room += static_cast<unsigned long long>(planned.existing.st_blocks) * 512;
  return length > room ? CopyOutcome::diskFull : CopyOutcome::ok;
}

}  // namespace kelvoma::command
