#include "command/file_copy.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "command/command_line.h"
#include "command/drive_letters.h"
#include "command/name_lookup.h"

namespace kelvoma::command {

namespace {

constexpr std::size_t kBlockSize = 128 * 1024;
// The signals that end the interpreter from a terminal or another process;
// SIGQUIT comes from the quit key, which kelvoma itself ignores meanwhile.
constexpr int kCleanupSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr int kCleanupSignalCount = sizeof kCleanupSignals / sizeof kCleanupSignals[0];
constexpr const char kTemporaryPrefix[] = ".kelvoma-copy-";
// Ctrl-Z: the end of a text file.
constexpr char kEndMark = 26;

// ------------------------------------------------ system errors to outcomes

CopyOutcome sourceOpenOutcome(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return CopyOutcome::accessDenied;
    case EIO:
    case ENOMEM:
    case EMFILE:
    case ENFILE:
      return CopyOutcome::readFault;
    case ENXIO:
      return CopyOutcome::sourceNotFile;
    default:
      return CopyOutcome::sourceNotFound;
  }
}

CopyOutcome destinationOutcome(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
      return CopyOutcome::accessDenied;
    case EROFS:
      return CopyOutcome::writeProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return CopyOutcome::diskFull;
    case ENOENT:
    case ENOTDIR:
      return CopyOutcome::pathNotFound;
    case ELOOP:
    case ENAMETOOLONG:
      return CopyOutcome::invalidPath;
    case ENXIO:
      return CopyOutcome::notReady;
    case EBUSY:
      return CopyOutcome::mountedFile;
    default:
      return CopyOutcome::writeFault;
  }
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// ------------------------------------------------ writing

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        // A descriptor shared in non-blocking mode: wait until it takes more.
        struct pollfd ready = {fd, POLLOUT, 0};
        if (poll(&ready, 1, -1) < 0 && errno != EINTR) return false;
        continue;
      }
      return false;
    }
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

void syncDirectory(int directory) {
  Descriptor entries(openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The new name is in place either way; a directory that cannot be synced
  // (some file systems refuse) only loses the guarantee against a power cut.
  if (entries.valid() && fsync(entries.get()) != 0) {
  }
}

bool clearNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// ------------------------------------------------ names of open descriptors

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::optional<int> decimal(std::string_view digits) {
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

/// The descriptor a name of the process's own open files stands for:
/// /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N,
/// /proc/thread-self/fd/N and /proc/PID/fd/N with this process's PID.
std::optional<int> descriptorNamed(std::string_view written) {
  std::string name;
  for (char c : toHostSeparators(written)) {
    if (c == '/' && !name.empty() && name.back() == '/') continue;
    name += c;
  }
  if (equalsIgnoringCase(name, "/dev/stdin")) return 0;
  if (equalsIgnoringCase(name, "/dev/stdout")) return 1;
  if (equalsIgnoringCase(name, "/dev/stderr")) return 2;
  const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
  for (std::string_view prefix :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
        std::string_view("/proc/thread-self/fd/"), std::string_view(own)}) {
    if (startsWithIgnoringCase(name, prefix)) {
      return decimal(std::string_view(name).substr(prefix.size()));
    }
  }
  return std::nullopt;
}

/// openat by the kernel's rules, refusing (EACCES) a name that goes through a
/// descriptor link of /proc: reopening such a file would write it at the start
/// instead of where its descriptor stands.
int openWithoutDescriptorLinks(int directory, const std::string& name, int flags, mode_t mode) {
  struct open_how how = {};
  how.flags = static_cast<unsigned long long>(flags);
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = RESOLVE_NO_MAGICLINKS;
  long fd = syscall(SYS_openat2, directory, name.c_str(), &how, sizeof how);
  if (fd >= 0) return static_cast<int>(fd);
  if (errno == ENOSYS) return openat(directory, name.c_str(), flags, mode);
  if (errno == ELOOP) {
    // A true loop of links fails this way too.
    int probe = openat(directory, name.c_str(), O_PATH | O_CLOEXEC);
    if (probe >= 0) {
      close(probe);
      errno = EACCES;
    } else {
      errno = ELOOP;
    }
  }
  return -1;
}

// ------------------------------------------------ what the old file carried

std::vector<std::string> attributeNames(int fd) {
  std::vector<std::string> names;
  for (std::size_t size = 1024; size <= 1024 * 1024; size *= 4) {
    std::vector<char> buffer(size);
    ssize_t length = flistxattr(fd, buffer.data(), buffer.size());
    if (length < 0 && errno == ERANGE) continue;
    for (ssize_t i = 0; i < length;) {
      std::string name(buffer.data() + i);
      i += static_cast<ssize_t>(name.size()) + 1;
      if (!name.empty()) names.push_back(std::move(name));
    }
    break;
  }
  return names;
}

bool attributeValue(int fd, const std::string& name, std::string& value) {
  for (std::size_t size = 256; size <= 4 * 1024 * 1024; size *= 4) {
    std::vector<char> buffer(size);
    ssize_t length = fgetxattr(fd, name.c_str(), buffer.data(), buffer.size());
    if (length >= 0) {
      value.assign(buffer.data(), static_cast<std::size_t>(length));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

/// Gives `fresh` exactly the extended attributes of `old`, the ACL
/// (system.posix_acl_access) among them; false when one cannot be set or one
/// that `fresh` got from its directory cannot be removed.
bool keepAttributes(int old, int fresh) {
  const std::vector<std::string> wanted = attributeNames(old);
  for (const std::string& name : attributeNames(fresh)) {
    if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) continue;
    if (fremovexattr(fresh, name.c_str()) != 0 && errno != ENODATA) return false;
  }
  for (const std::string& name : wanted) {
    std::string value;
    if (!attributeValue(old, name, value)) return false;
    std::string present;
    if (attributeValue(fresh, name, present) && present == value) continue;
    if (fsetxattr(fresh, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

/// Gives `fresh` the old file's owner, group, extended attributes, ACL and
/// mode, in that order: a change of owner clears the set-ID bits and the
/// mode goes with the ACL's mask, so the mode comes last. Whatever cannot be
/// kept refuses the copy, so that the new file never gives an access the old
/// one did not give.
CopyOutcome keepWhatItCarried(int oldFile, const struct stat& old, int fresh) {
  struct stat now;
  if (fstat(fresh, &now) != 0) return CopyOutcome::writeFault;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      fchown(fresh, old.st_uid, old.st_gid) != 0) {
    return CopyOutcome::accessDenied;
  }
  if (!keepAttributes(oldFile, fresh)) return CopyOutcome::accessDenied;
  if (fchmod(fresh, old.st_mode & 07777) != 0) return CopyOutcome::accessDenied;
  // The system may drop a set-ID bit (narrower); anything else is refused.
  if (fstat(fresh, &now) != 0 || now.st_uid != old.st_uid || now.st_gid != old.st_gid ||
      (now.st_mode & 07777 & ~(old.st_mode & 07777)) != 0) {
    return CopyOutcome::accessDenied;
  }
  return CopyOutcome::copied;
}

bool isMountPoint(int fd) {
#ifdef STATX_ATTR_MOUNT_ROOT
  struct statx status;
  if (statx(fd, "", AT_EMPTY_PATH, 0, &status) == 0 &&
      (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    return (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
#else
  (void)fd;
#endif
  return false;
}

/// The directory and entry of the regular file open as `fd`, as the kernel
/// names it, checked to be that very file; false when it cannot be found.
bool locateOpenFile(int fd, const struct stat& status, Descriptor& directory, std::string& name) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  std::vector<char> buffer(4096);
  ssize_t length = readlink(link, buffer.data(), buffer.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size() || buffer[0] != '/') {
    return false;
  }
  std::string path(buffer.data(), static_cast<std::size_t>(length));
  std::size_t slash = path.rfind('/');
  name = path.substr(slash + 1);
  directory = Descriptor(
      open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat found;
  return directory.valid() && !name.empty() &&
         fstatat(directory.get(), name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
         sameFile(found, status);
}

// ------------------------------------------------ the named temporary file

// The named temporary file while it exists, for the handler that removes it
// when a signal ends the copy. Kept in static storage: the handler may use
// nothing else.
char pendingName[256];
volatile sig_atomic_t pendingDirectory = -1;

void removePendingAndDie(int signal) {
  if (pendingDirectory >= 0) unlinkat(pendingDirectory, pendingName, 0);
  struct sigaction standard;
  std::memset(&standard, 0, sizeof standard);
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  raise(signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + signal);
}

/// Holds back the cleanup signals while a temporary name changes hands, so
/// that the handler never removes a name that is not ours, and a signal never
/// comes between the naming of a new file and its rename.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal : kCleanupSignals) sigaddset(&blocked, signal);
    sigprocmask(SIG_BLOCK, &blocked, &previous_);
  }
  ~SignalBlock() {
    int saved = errno;
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
    errno = saved;
  }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t previous_;
};

std::string temporaryName() {
  static std::random_device random;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
  return std::string(kTemporaryPrefix) + suffix;
}

/// The cleanup handlers, installed while a named temporary file exists. A
/// signal that was ignored when the interpreter started stays ignored.
class CleanupHandlers {
 public:
  CleanupHandlers() = default;
  ~CleanupHandlers() { restore(); }
  CleanupHandlers(const CleanupHandlers&) = delete;
  CleanupHandlers& operator=(const CleanupHandlers&) = delete;

  void install() {
    struct sigaction cleanup;
    std::memset(&cleanup, 0, sizeof cleanup);
    cleanup.sa_handler = removePendingAndDie;
    sigemptyset(&cleanup.sa_mask);
    for (int signal : kCleanupSignals) sigaddset(&cleanup.sa_mask, signal);
    for (int i = 0; i < kCleanupSignalCount; ++i) {
      struct sigaction current;
      if (replaced_[i] || sigaction(kCleanupSignals[i], nullptr, &current) != 0) continue;
      if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
      if (sigaction(kCleanupSignals[i], &cleanup, &saved_[i]) == 0) replaced_[i] = true;
    }
  }
  void restore() {
    for (int i = 0; i < kCleanupSignalCount; ++i) {
      if (replaced_[i]) sigaction(kCleanupSignals[i], &saved_[i], nullptr);
      replaced_[i] = false;
    }
  }

 private:
  struct sigaction saved_[kCleanupSignalCount] = {};
  bool replaced_[kCleanupSignalCount] = {};
};

}  // namespace

// ------------------------------------------------ the destination

struct Destination::State {
  // Written in place: a descriptor of the process (not ours to close) or a
  // device or FIFO opened by name.
  int borrowed = -1;
  Descriptor inPlace;

  // Replaced or created: the new file, its directory and its future name.
  Descriptor directory;
  std::string name;
  Descriptor fresh;
  bool unnamed = false;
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
  // A join may be written over one of its own sources.
  bool sourceMayBeReplaced = false;
  std::string entryInDirectory;

  ~State() { discard(); }

  void forgetTemporary() {
    SignalBlock block;
    pendingDirectory = -1;
    temporary.clear();
    handlers.restore();
  }

  void discard() {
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
    handlers.install();
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string candidate = temporaryName();
      SignalBlock block;
      fresh = Descriptor(openat(directory.get(), candidate.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
      if (fresh.valid()) {
        temporary = candidate;
        std::memcpy(pendingName, candidate.c_str(), candidate.size() + 1);
        pendingDirectory = directory.get();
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

Destination::Destination() : state_(std::make_unique<State>()) {}
Destination::~Destination() = default;

int Destination::descriptor() const {
  if (state_->borrowed >= 0) return state_->borrowed;
  if (state_->inPlace.valid()) return state_->inPlace.get();
  return state_->fresh.get();
}

CopyOutcome Destination::commit() { return state_->commit(); }

bool Destination::replacesExisting() const { return state_->hasOld && !state_->createdThroughLink; }

bool Destination::replacesFile(const struct stat& status) const {
  return replacesExisting() && sameFile(state_->old, status);
}

bool Destination::writesInPlace() const { return state_->borrowed >= 0 || state_->inPlace.valid(); }

bool Destination::writesInPlaceTo(const struct stat& status) const {
  struct stat here;
  return writesInPlace() && fstat(descriptor(), &here) == 0 && sameFile(here, status);
}

const std::string& Destination::entryInDirectory() const { return state_->entryInDirectory; }

CopyOutcome Destination::start() {
  State& state = *state_;
  if (!state.needsFresh) return CopyOutcome::copied;
  state.needsFresh = false;
  return state.createFresh(state.freshMode);
}

namespace {

/// A destination that is one of the process's open descriptors.
CopyOutcome openDescriptor(Destination::State& state, int fd, const SourceFile& source) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return CopyOutcome::pathNotFound;
  if ((flags & O_ACCMODE) == O_RDONLY || (flags & O_PATH) != 0) return CopyOutcome::accessDenied;
  struct stat status;
  if (fstat(fd, &status) != 0) return CopyOutcome::writeFault;
  if (sameFile(status, source.status)) return CopyOutcome::ontoItself;
  state.borrowed = fd;
  return CopyOutcome::copied;
}

/// The destination `name` in `directory`, which exists under that name (as a
/// file, a link or something else).
CopyOutcome openExisting(Destination::State& state, Descriptor directory, const std::string& name,
                         const struct stat& entry, const SourceFile& source) {
  struct stat reached;
  bool exists = fstatat(directory.get(), name.c_str(), &reached, 0) == 0;
  if (!exists && errno != ENOENT) return destinationOutcome(errno);
  const bool mayBeSource = state.sourceMayBeReplaced;
  if (exists && sameFile(reached, source.status) && !mayBeSource) return CopyOutcome::ontoItself;
  if (exists && S_ISDIR(reached.st_mode)) return CopyOutcome::accessDenied;

  // The kernel's own open, as for `cat > name`: its rules for links, for
  // files of others in sticky directories, and the write permission. It never
  // waits: a FIFO without reader fails with ENXIO.
  const mode_t newMode = source.status.st_mode & 0777;
  Descriptor file(openWithoutDescriptorLinks(
      directory.get(), name, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, newMode));
  if (!file.valid() && errno == ETXTBSY) {
    // A program that is running: the kernel has granted the write before it
    // refused to share it, and the file can still be replaced by a new one.
    file = Descriptor(openWithoutDescriptorLinks(directory.get(), name,
                                                 O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
    if (file.valid() && fstat(file.get(), &reached) == 0 && !S_ISREG(reached.st_mode)) {
      return CopyOutcome::accessDenied;
    }
  }
  if (!file.valid()) return destinationOutcome(errno);
  struct stat status;
  if (fstat(file.get(), &status) != 0) return CopyOutcome::writeFault;
  if (sameFile(status, source.status) && !(mayBeSource && S_ISREG(status.st_mode))) {
    return CopyOutcome::ontoItself;
  }
  if (!S_ISREG(status.st_mode)) {
    if (!clearNonBlocking(file.get())) return CopyOutcome::writeFault;
    state.inPlace = std::move(file);
    return CopyOutcome::copied;
  }

  // A regular file: replaced where it is, in the directory of its target
  // when the name is a link.
  if (S_ISREG(entry.st_mode)) {
    struct stat again;
    if (fstatat(directory.get(), name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameFile(again, status)) {
      return CopyOutcome::accessDenied;
    }
    state.directory = std::move(directory);
    state.name = name;
  } else if (!locateOpenFile(file.get(), status, state.directory, state.name)) {
    return CopyOutcome::accessDenied;
  }
  if (!exists) {
    state.createdThroughLink = true;
    state.created = status;
  }
  if (isMountPoint(file.get())) return CopyOutcome::mountedFile;
  state.hasOld = true;
  state.old = status;
  state.oldFile = std::move(file);
  state.needsFresh = true;
  state.freshMode = S_IRUSR | S_IWUSR;
  return CopyOutcome::copied;
}

}  // namespace

CopyOutcome Destination::open(std::optional<std::string_view> written, const SourceFile& source,
                              bool sourceMayBeReplaced) {
  State& state = *state_;
  state.sourceMayBeReplaced = sourceMayBeReplaced;
  if (written && written->find('\0') != std::string_view::npos) return CopyOutcome::invalidPath;
  if (written) {
    std::optional<std::string> host = withDriveDirectory(*written);
    if (!host) return CopyOutcome::invalidDrive;
    if (std::optional<int> fd = descriptorNamed(*host)) {
      return openDescriptor(state, *fd, source);
    }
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
    EntryMatch match = matchEntry(directory.get(), source.entryName);
    if (match.kind == MatchKind::ambiguous) return CopyOutcome::destinationAmbiguous;
    if (match.kind == MatchKind::refused) return CopyOutcome::accessDenied;
    name = std::move(match.name);
    state.entryInDirectory = name;
  }

  struct stat entry;
  if (fstatat(directory.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
    return openExisting(state, std::move(directory), name, entry, source);
  }
  if (errno != ENOENT) return destinationOutcome(errno);
  // A new file takes the source's permissions less the umask, which open applies.
  state.directory = std::move(directory);
  state.name = std::move(name);
  state.needsFresh = true;
  state.freshMode = source.status.st_mode & 0777;
  return CopyOutcome::copied;
}

CopyOutcome openSource(std::string_view written, SourceFile& source) {
  // A NUL byte would end the name early in every system call.
  if (written.find('\0') != std::string_view::npos) return CopyOutcome::sourceNotFound;
  Location where = locate(written);
  switch (where.failure) {
    case LookupFailure::ambiguous:
      return CopyOutcome::sourceAmbiguous;
    case LookupFailure::refused:
      return CopyOutcome::accessDenied;
    case LookupFailure::invalidDrive:
      return CopyOutcome::invalidDrive;
    case LookupFailure::system:
      return sourceOpenOutcome(where.error);
    case LookupFailure::none:
      break;
  }
  if (where.trailingSeparator) return CopyOutcome::sourceNotFound;
  // Looked at before it is opened: opening a device or a FIFO may act on it.
  struct stat status;
  if (fstatat(where.directory.get(), where.entry.c_str(), &status, 0) != 0) {
    return sourceOpenOutcome(errno);
  }
  if (S_ISDIR(status.st_mode)) return CopyOutcome::sourceNotFound;
  if (!S_ISREG(status.st_mode)) return CopyOutcome::sourceNotFile;
  source.descriptor = Descriptor(openat(where.directory.get(), where.entry.c_str(),
                                        O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!source.descriptor.valid()) return sourceOpenOutcome(errno);
  if (fstat(source.descriptor.get(), &source.status) != 0) return CopyOutcome::readFault;
  if (S_ISDIR(source.status.st_mode)) return CopyOutcome::sourceNotFound;
  if (!S_ISREG(source.status.st_mode)) return CopyOutcome::sourceNotFile;
  if (!clearNonBlocking(source.descriptor.get())) return CopyOutcome::readFault;
  source.entryName = where.entry;
  return CopyOutcome::copied;
}

CopyOutcome pump(int from, int to, bool text) {
  std::vector<char> buffer(kBlockSize);
  for (;;) {
    ssize_t count = read(from, buffer.data(), buffer.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return CopyOutcome::readFault;
    }
    if (count == 0) return CopyOutcome::copied;
    std::size_t size = static_cast<std::size_t>(count);
    const char* end =
        text ? static_cast<const char*>(std::memchr(buffer.data(), kEndMark, size)) : nullptr;
    if (end != nullptr) size = static_cast<std::size_t>(end - buffer.data());
    if (!writeAll(to, buffer.data(), size)) return destinationOutcome(errno);
    if (end != nullptr) return CopyOutcome::copied;
  }
}

CopyOutcome compareWritten(const std::vector<PumpedPart>& parts, bool endMark, int written) {
  // Flushed and dropped from the cache, so that the reading comes from the disk.
  if (fsync(written) != 0 && errno != EINVAL) return destinationOutcome(errno);
  posix_fadvise(written, 0, 0, POSIX_FADV_DONTNEED);

  std::vector<char> expected(kBlockSize);
  std::vector<char> found(kBlockSize);
  off_t at = 0;
  // Compares the next `size` bytes of the written file with `expected`.
  auto agrees = [&](std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
      ssize_t count =
          pread(written, found.data() + done, size - done, at + static_cast<off_t>(done));
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) return false;
      done += static_cast<std::size_t>(count);
    }
    at += static_cast<off_t>(size);
    return std::memcmp(expected.data(), found.data(), size) == 0;
  };
  for (const PumpedPart& part : parts) {
    for (off_t offset = 0;;) {
      ssize_t count = pread(part.descriptor, expected.data(), expected.size(), offset);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) return CopyOutcome::readFault;
      if (count == 0) break;
      std::size_t size = static_cast<std::size_t>(count);
      const char* end = part.text
                            ? static_cast<const char*>(std::memchr(expected.data(), kEndMark, size))
                            : nullptr;
      if (end != nullptr) size = static_cast<std::size_t>(end - expected.data());
      if (!agrees(size)) return CopyOutcome::verifyFailed;
      if (end != nullptr) break;
      offset += count;
    }
  }
  if (endMark) {
    expected[0] = kEndMark;
    if (!agrees(1)) return CopyOutcome::verifyFailed;
  }
  struct stat status;
  if (fstat(written, &status) != 0) return CopyOutcome::readFault;
  return status.st_size == at ? CopyOutcome::copied : CopyOutcome::verifyFailed;
}

namespace {

/// The destination's name for a question: as written, with the entry that a
/// directory receives after it.
std::string shownDestination(std::optional<std::string_view> written, const std::string& entry) {
  std::string shown(written.value_or(""));
  if (entry.empty()) return shown;
  const bool separated = shown.empty() || shown.back() == '\\' || shown.back() == '/' ||
                         (shown.size() == 2 && shown[1] == ':');
  return shown + (separated ? "" : "\\") + entry;
}

}  // namespace

CopyResult copyFiles(const CopyJob& job) {
  // A name on a drive that is not mapped stops the copy before anything is opened.
  for (const CopySourceName& part : job.sources) {
    if (!driveIsMapped(part.written)) return {CopyOutcome::invalidDrive, 0};
  }
  if (job.destination && !driveIsMapped(*job.destination)) return {CopyOutcome::invalidDrive, 0};

  // Every part is found before anything is written: a missing one leaves the
  // destination as it was.
  std::vector<SourceFile> sources(job.sources.size());
  for (std::size_t i = 0; i < job.sources.size(); ++i) {
    CopyOutcome opened = openSource(job.sources[i].written, sources[i]);
    if (opened != CopyOutcome::copied) return {opened, i};
  }
  Destination destination;
  CopyOutcome prepared = destination.open(job.destination, sources.front(), job.join);
  if (prepared != CopyOutcome::copied) return {prepared, 0};
  // Written in place, a later part that is the destination itself would
  // read what the copy writes.
  for (std::size_t i = 1; i < sources.size(); ++i) {
    if (destination.writesInPlaceTo(sources[i].status)) return {CopyOutcome::ontoItself, i};
  }
  // A join onto its first part adds to that file: nothing is lost, nothing asked.
  const bool appends = job.join && destination.replacesFile(sources.front().status);
  if (job.confirmReplace && destination.replacesExisting() && !appends &&
      !job.confirmReplace(shownDestination(job.destination, destination.entryInDirectory()))) {
    return {CopyOutcome::declined, 0};
  }
  CopyOutcome started = destination.start();
  if (started != CopyOutcome::copied) return {started, 0};

  std::vector<PumpedPart> parts;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    CopyOutcome pumped =
        pump(sources[i].descriptor.get(), destination.descriptor(), job.sources[i].text);
    if (pumped == CopyOutcome::readFault) return {pumped, i};
    if (pumped != CopyOutcome::copied) return {pumped, 0};
    parts.push_back({sources[i].descriptor.get(), job.sources[i].text});
  }
  if (job.destinationText && !writeAll(destination.descriptor(), &kEndMark, 1)) {
    return {destinationOutcome(errno), 0};
  }
  // A device, a FIFO or an open descriptor cannot be read back.
  if (job.verify && !destination.writesInPlace()) {
    CopyOutcome verified = compareWritten(parts, job.destinationText, destination.descriptor());
    if (verified != CopyOutcome::copied) return {verified, 0};
  }
  return {destination.commit(), 0};
}

}  // namespace kelvoma::command
