#include "command/file_copy.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "command/name_lookup.h"

namespace kelvoma::command {

namespace {

constexpr std::size_t kBlockSize = 128 * 1024;
constexpr int kMaxLinkHops = 40;
// The signals that end the interpreter from a terminal or another process;
// SIGQUIT comes from the quit key, which kelvoma itself ignores meanwhile.
constexpr int kCleanupSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr int kCleanupSignalCount = sizeof kCleanupSignals / sizeof kCleanupSignals[0];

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
    default:
      return CopyOutcome::writeFault;
  }
}

// ------------------------------------------------ descriptors and paths

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  /// Closes the descriptor; false with errno set when the close reports an error.
  bool closeChecked() {
    int fd = fd_;
    fd_ = -1;
    return close(fd) == 0 || errno == EINTR;
  }

 private:
  int fd_;
};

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

bool readLink(const std::string& path, std::string& target) {
  std::vector<char> buffer(256);
  while (buffer.size() <= 64 * 1024) {
    ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) return false;
    if (static_cast<std::size_t>(length) < buffer.size()) {
      target.assign(buffer.data(), static_cast<std::size_t>(length));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
  errno = ENAMETOOLONG;
  return false;
}

/// Replaces `path` by the name its chain of symbolic links ends in, which need
/// not exist; false with errno set when the chain cannot be followed.
bool followLinks(std::string& path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
    std::string target;
    if (!readLink(path, target)) return false;
    path = (!target.empty() && target.front() == '/') ? target : joinPath(parentOf(path), target);
  }
  errno = ELOOP;
  return false;
}

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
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

CopyOutcome pump(int from, int to) {
  std::vector<char> buffer(kBlockSize);
  for (;;) {
    ssize_t count = read(from, buffer.data(), buffer.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return CopyOutcome::readFault;
    }
    if (count == 0) return CopyOutcome::copied;
    if (!writeAll(to, buffer.data(), static_cast<std::size_t>(count))) {
      return destinationOutcome(errno);
    }
  }
}

void syncDirectory(const std::string& directory) {
  Descriptor entries(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The new name is in place either way; a directory that cannot be synced
  // (some file systems refuse) only loses the guarantee against a power cut.
  if (entries.valid() && fsync(entries.get()) != 0) {
  }
}

// ------------------------------------------------ the temporary file

// The temporary file's name while it exists, for the handler that removes it
// when a signal ends the copy. Kept in static storage: the handler may use
// nothing else.
char pendingName[PATH_MAX];
volatile sig_atomic_t pendingNameSet = 0;

void removePendingAndDie(int signal) {
  if (pendingNameSet) unlink(pendingName);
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

/// Holds back the cleanup signals while the temporary file's name changes
/// hands, so that the handler never removes a name that is not ours.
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

/// A new file beside the destination that receives the data. Until it is
/// renamed over the destination, every way out removes it: failure, return,
/// or one of the signals SIGHUP, SIGINT, SIGQUIT and SIGTERM.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() { discard(); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  /// Creates the file, exclusively, under an unused name in `directory`; false
  /// with errno set when it cannot.
  bool create(const std::string& directory, mode_t mode) {
    installHandlers();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
      std::string name = joinPath(directory, std::string(".kelvoma-copy-") + suffix);
      if (name.size() >= sizeof pendingName) {
        errno = ENAMETOOLONG;
        return false;
      }
      SignalBlock block;
      int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
      if (fd >= 0) {
        fd_ = fd;
        name_ = name;
        std::memcpy(pendingName, name.c_str(), name.size() + 1);
        pendingNameSet = 1;
        return true;
      }
      if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
  }

  int descriptor() const { return fd_; }

  /// Closes the file; false with errno set when the close reports an error.
  bool closeFile() {
    int fd = fd_;
    fd_ = -1;
    return close(fd) == 0 || errno == EINTR;
  }

  /// Renames the file over `target`; false with errno set when it cannot.
  bool commitAs(const std::string& target) {
    SignalBlock block;
    if (rename(name_.c_str(), target.c_str()) != 0) return false;
    pendingNameSet = 0;
    name_.clear();
    restoreHandlers();
    return true;
  }

  void discard() {
    SignalBlock block;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!name_.empty()) unlink(name_.c_str());
    name_.clear();
    pendingNameSet = 0;
    restoreHandlers();
  }

 private:
  // A signal that was ignored when the interpreter started stays ignored.
  void installHandlers() {
    struct sigaction cleanup;
    std::memset(&cleanup, 0, sizeof cleanup);
    cleanup.sa_handler = removePendingAndDie;
    sigemptyset(&cleanup.sa_mask);
    for (int signal : kCleanupSignals) sigaddset(&cleanup.sa_mask, signal);
    for (int i = 0; i < kCleanupSignalCount; ++i) {
      struct sigaction current;
      if (sigaction(kCleanupSignals[i], nullptr, &current) != 0) continue;
      if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
      if (sigaction(kCleanupSignals[i], &cleanup, &saved_[i]) == 0) replaced_[i] = true;
    }
  }

  void restoreHandlers() {
    for (int i = 0; i < kCleanupSignalCount; ++i) {
      if (replaced_[i]) sigaction(kCleanupSignals[i], &saved_[i], nullptr);
      replaced_[i] = false;
    }
  }

  std::string name_;
  int fd_ = -1;
  struct sigaction saved_[kCleanupSignalCount] = {};
  bool replaced_[kCleanupSignalCount] = {};
};

// ------------------------------------------------ the two ways of writing

/// Gives the new file the old one's owner and permissions. The set-user and
/// set-group bits go only with the owner they belong to.
void keepOwnerAndMode(int fd, const struct stat& old) {
  struct stat now;
  bool ownerKept = fstat(fd, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid;
  if (!ownerKept) ownerKept = fchown(fd, old.st_uid, old.st_gid) == 0;
  mode_t mode = old.st_mode & 07777;
  if (!ownerKept) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  // The file is ours: changing its mode does not fail for want of rights.
  if (fchmod(fd, mode) != 0) {
  }
}

CopyOutcome replaceFile(int source, const struct stat& sourceStatus, const std::string& target,
                        const struct stat* old) {
  const std::string directory = parentOf(target);
  // A new file takes the source's permissions less the umask, which open applies.
  mode_t mode = old != nullptr ? (S_IRUSR | S_IWUSR) : (sourceStatus.st_mode & 0777);
  TemporaryFile temporary;
  if (!temporary.create(directory, mode)) return destinationOutcome(errno);
  if (old != nullptr) keepOwnerAndMode(temporary.descriptor(), *old);
  CopyOutcome pumped = pump(source, temporary.descriptor());
  if (pumped != CopyOutcome::copied) return pumped;
  if (fsync(temporary.descriptor()) != 0 && errno != EINVAL) return destinationOutcome(errno);
  if (!temporary.closeFile()) return destinationOutcome(errno);
  if (!temporary.commitAs(target)) return destinationOutcome(errno);
  syncDirectory(directory);
  return CopyOutcome::copied;
}

/// Devices and FIFOs cannot be replaced; they receive the data where they are.
CopyOutcome writeInPlace(int source, const std::string& target) {
  Descriptor destination(open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  if (!destination.valid()) return destinationOutcome(errno);
  CopyOutcome pumped = pump(source, destination.get());
  if (pumped != CopyOutcome::copied) return pumped;
  if (!destination.closeChecked()) return destinationOutcome(errno);
  return CopyOutcome::copied;
}

// ------------------------------------------------ the destination's name

struct Target {
  std::string path;
  CopyOutcome failure = CopyOutcome::copied;  ///< copied when the path is usable
};

/// The file the copy writes: the destination itself, or an entry of the
/// destination directory (the current one when none is given) under the
/// source's name.
Target findTarget(const std::string& sourcePath, std::optional<std::string_view> destination) {
  const std::string entryName = lastComponent(sourcePath);
  if (!destination) return {matchEntry("", entryName)};
  std::string resolved = resolveName(*destination);
  struct stat status;
  bool found = stat(resolved.c_str(), &status) == 0;
  if (found && S_ISDIR(status.st_mode))
    return {joinPath(resolved, matchEntry(resolved, entryName))};
  // "NAME\" asks for a directory that is not there.
  if (resolved.back() == '/') {
    return {resolved, found ? CopyOutcome::pathNotFound : destinationOutcome(errno)};
  }
  return {resolved};
}

}  // namespace

CopyOutcome copyFile(std::string_view sourceName, std::optional<std::string_view> destinationName) {
  // A NUL byte would end the name early in every system call.
  if (sourceName.find('\0') != std::string_view::npos) return CopyOutcome::sourceNotFound;
  if (destinationName && destinationName->find('\0') != std::string_view::npos) {
    return CopyOutcome::invalidPath;
  }

  const std::string sourcePath = resolveName(sourceName);
  Descriptor source(open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!source.valid()) return sourceOpenOutcome(errno);
  struct stat sourceStatus;
  if (fstat(source.get(), &sourceStatus) != 0) return CopyOutcome::readFault;
  if (S_ISDIR(sourceStatus.st_mode)) return CopyOutcome::sourceNotFound;

  Target target = findTarget(sourcePath, destinationName);
  if (target.failure != CopyOutcome::copied) return target.failure;
  if (!followLinks(target.path)) return destinationOutcome(errno);

  struct stat old;
  bool exists = stat(target.path.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return destinationOutcome(errno);
  if (!exists) return replaceFile(source.get(), sourceStatus, target.path, nullptr);

  if (old.st_dev == sourceStatus.st_dev && old.st_ino == sourceStatus.st_ino) {
    return CopyOutcome::ontoItself;
  }
  if (S_ISDIR(old.st_mode)) return CopyOutcome::accessDenied;
  if (!S_ISREG(old.st_mode)) return writeInPlace(source.get(), target.path);
  // A file its owner made read-only stays as it is, though its directory would
  // let a new file take its name.
  if (faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
    return destinationOutcome(errno);
  }
  return replaceFile(source.get(), sourceStatus, target.path, &old);
}

}  // namespace kelvoma::command
