// Preloaded into kelvoma-command and kelvoma by the tests (LD_PRELOAD):
// records the calls that write, flush, name and remove files, in the order
// they are made, can damage one byte of what is written, as a failing disk
// would, and can make any call the programs make fail, as the system may:
//
//   KELVOMA_CALL_LOG=PATH    appends one line a call to PATH (call_log.h reads it)
//   KELVOMA_CORRUPT_AT=N     the byte at offset N of a regular file is written
//                            changed (its lowest bit flipped)
//   KELVOMA_CALL_TRACE=PATH  appends `PROGRAM CALL N [KIND]` to PATH for every
//                            call the shim knows, N counting the calls of that
//                            kind the program made, from 1 (what a sweep
//                            fails), KIND the file a read or write is on
//   KELVOMA_FAIL=PROGRAM:CALL:N:WHAT
//                            the Nth call CALL of PROGRAM (`N+`: that one and
//                            every later one, a fault that lasts) fails: WHAT
//                            is an errno by name (ENOSPC, EINTR, ...) or
//                            number, the call not made; or `short`, a read or
//                            write of half the bytes asked for. PROGRAM is
//                            the program's short name (kelvoma-command), or
//                            `*` for every program that has the shim.
//
// CALL is the kind a call is counted as: `open` (open, openat, openat2),
// `read` (read, pread), `write` (write, pwrite, writev), `fstat`, `fstatat`
// (and stat), `statx`, `access` (access, faccessat), `fsync`, `fdatasync`,
// `close`, `ftruncate`, `fallocate` (and posix_fallocate), `fchmod`,
// `fchown`, `fcntl`, `lseek`, `readlink` (and readlinkat), `link`, `rename`, `unlink`,
// `xattr` (fgetxattr, flistxattr, listxattr), `fsetxattr`, `fremovexattr`,
// `fstatfs`, `fadvise`, `opendir` (opendir, fdopendir), `readdir`, `getcwd`,
// `pipe`, `spawn` (posix_spawn, posix_spawnp), `wait` (waitpid, waitid),
// `kill`, `dup2`, `setpgid`, `poll` (poll, ppoll), `ioctl`, `tcgetattr`,
// `tcsetattr`, `tcflush`, `tcgetpgrp`, `tcsetpgrp`, and the C library's
// `fwrite` (fwrite, putc) and `fflush` on the standard streams. Only the
// programs' own calls are seen: the C library's calls inside itself are not.
//
// A line of the log is `CALL RESULT KIND:INODE FIELD...`: RESULT is `ok` or `err:ERRNO`;
// KIND:INODE is the file the call acts on (`reg`, `dir`, `fifo`, `chr`,
// `blk`, `sock`, `lnk`, or `none:0` when there is none), found before the
// call for one that names it and after it for one that opens it; the fields
// are `fd=N`, `n=N` (bytes asked for), `off=N` (the file offset a write
// starts at), `len=N` (of a truncation), `in=dir:INODE` and `name=NAME` (the
// entry a call makes, renames to or removes), `trunc` (an open that
// truncates), `tmpfile` (an unnamed file), and `text=TEXT` (the bytes
// written to a file that is not a regular one, and what the program hands
// to its standard output and error streams). NAME and TEXT have every byte
// outside printable ASCII, the backslash and the blank written as \xNN.
//
// To record another call: a wrapper that asks injected() first, calls the
// next definition through nextOf() and writes its line with Line; the log,
// the trace and the shim's own look at files are made by raw system calls,
// so that they are never counted or recorded.
#undef _FORTIFY_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "preload_support.h"

namespace {

using kelvoma::preload::modeOf;
using kelvoma::preload::nextOf;

// ------------------------------------------------ the log

/// The file the environment variable `variable` names, opened to append
/// to, or -1.
int appendedFile(const char* variable) {
  const char* path = std::getenv(variable);
  if (path == nullptr || *path == '\0') return -1;
  return static_cast<int>(
      syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
}

int logFile() {
  static int fd = appendedFile("KELVOMA_CALL_LOG");
  return fd;
}

/// fstatat and lseek as the kernel's own calls, never counted or failed.
int rawStatAt(int directory, const char* name, struct stat* status, int flags) {
  return static_cast<int>(syscall(SYS_newfstatat, directory, name, status, flags));
}

long long rawOffset(int fd) { return syscall(SYS_lseek, fd, 0, SEEK_CUR); }

const char* kindOf(mode_t mode) {
  if (S_ISREG(mode)) return "reg";
  if (S_ISDIR(mode)) return "dir";
  if (S_ISFIFO(mode)) return "fifo";
  if (S_ISCHR(mode)) return "chr";
  if (S_ISBLK(mode)) return "blk";
  if (S_ISSOCK(mode)) return "sock";
  if (S_ISLNK(mode)) return "lnk";
  return "none";
}

std::string fileOf(const struct stat* status) {
  if (status == nullptr) return "none:0";
  return std::string(kindOf(status->st_mode)) + ":" + std::to_string(status->st_ino);
}

std::string fileOfDescriptor(int fd) {
  struct stat status;
  return fileOf(rawStatAt(fd, "", &status, AT_EMPTY_PATH) == 0 ? &status : nullptr);
}

/// The file an entry names now, the entry itself when it is a link.
std::string fileOfEntry(int directory, const char* name, int flags) {
  struct stat status;
  return fileOf(rawStatAt(directory, name, &status, flags) == 0 ? &status : nullptr);
}

std::string escaped(const char* data, std::size_t size) {
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    if (byte > 0x20 && byte < 0x7f && byte != '\\') {
      out += static_cast<char>(byte);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out;
}

/// One line of the log, written when it goes out of scope: the result is
/// taken from the errno the call left, which is kept.
class Line {
 public:
  Line(const char* call, bool ok, int error, const std::string& file)
      : text_(std::string(call) + (ok ? " ok " : " err:" + std::to_string(error) + " ") + file) {}
  ~Line() {
    int fd = logFile();
    if (fd < 0) return;
    int saved = errno;
    text_ += '\n';
    syscall(SYS_write, fd, text_.data(), text_.size());
    errno = saved;
  }
  Line& field(const char* name, long long value) {
    text_ += std::string(" ") + name + "=" + std::to_string(value);
    return *this;
  }
  Line& field(const char* name, const std::string& value) {
    text_ += std::string(" ") + name + "=" + value;
    return *this;
  }
  Line& flag(const char* name) {
    text_ += std::string(" ") + name;
    return *this;
  }
  Line& entry(int directory, const char* name) {
    field("in", fileOfDescriptor(directory));
    return field("name", escaped(name, std::strlen(name)));
  }

 private:
  std::string text_;
};

// ------------------------------------------------ injected failures

/// The errno names a failure may be given by.
struct ErrorName {
  const char* name;
  int value;
};
constexpr ErrorName kErrorNames[] = {
    {"EPERM", EPERM},
    {"ENOENT", ENOENT},
    {"ESRCH", ESRCH},
    {"EINTR", EINTR},
    {"EIO", EIO},
    {"ENXIO", ENXIO},
    {"E2BIG", E2BIG},
    {"ENOEXEC", ENOEXEC},
    {"EBADF", EBADF},
    {"ECHILD", ECHILD},
    {"EAGAIN", EAGAIN},
    {"ENOMEM", ENOMEM},
    {"EACCES", EACCES},
    {"EFAULT", EFAULT},
    {"EBUSY", EBUSY},
    {"EEXIST", EEXIST},
    {"EXDEV", EXDEV},
    {"ENODEV", ENODEV},
    {"ENOTDIR", ENOTDIR},
    {"EISDIR", EISDIR},
    {"EINVAL", EINVAL},
    {"ENFILE", ENFILE},
    {"EMFILE", EMFILE},
    {"ENOTTY", ENOTTY},
    {"ETXTBSY", ETXTBSY},
    {"EFBIG", EFBIG},
    {"ENOSPC", ENOSPC},
    {"ESPIPE", ESPIPE},
    {"EROFS", EROFS},
    {"EMLINK", EMLINK},
    {"EPIPE", EPIPE},
    {"ERANGE", ERANGE},
    {"ELOOP", ELOOP},
    {"ENAMETOOLONG", ENAMETOOLONG},
    {"ENOSYS", ENOSYS},
    {"ENOTSUP", ENOTSUP},
    {"EOPNOTSUPP", EOPNOTSUPP},
    {"ENODATA", ENODATA},
    {"EOVERFLOW", EOVERFLOW},
    {"EDQUOT", EDQUOT},
    {"ESTALE", ESTALE},
    {"ENOTEMPTY", ENOTEMPTY},
    {"ENOLCK", ENOLCK},
    {"ENOTCONN", ENOTCONN},
    {"ECONNRESET", ECONNRESET},
};

/// What KELVOMA_FAIL asks for.
struct FailureRequest {
  std::string program;  ///< "*" for every program
  std::string call;
  long ordinal = 0;  ///< 0: no failure asked for
  bool lasting = false;
  bool shortened = false;
  int error = 0;
};

FailureRequest parseRequest(const char* text) {
  FailureRequest request;
  if (text == nullptr) return request;
  const std::string failureText(text);
  const std::size_t first = failureText.find(':');
  const std::size_t second = first == std::string::npos ? first : failureText.find(':', first + 1);
  const std::size_t third =
      second == std::string::npos ? second : failureText.find(':', second + 1);
  if (third == std::string::npos) return request;
  request.program = failureText.substr(0, first);
  request.call = failureText.substr(first + 1, second - first - 1);
  std::string ordinal = failureText.substr(second + 1, third - second - 1);
  const std::string what = failureText.substr(third + 1);
  if (!ordinal.empty() && ordinal.back() == '+') {
    request.lasting = true;
    ordinal.pop_back();
  }
  if (what == "short") {
    request.shortened = true;
  } else {
    for (const ErrorName& known : kErrorNames) {
      if (what == known.name) request.error = known.value;
    }
    if (request.error == 0) request.error = std::atoi(what.c_str());
    if (request.error <= 0) return request;
  }
  request.ordinal = std::atol(ordinal.c_str());
  return request;
}

const FailureRequest& failureRequest() {
  static const FailureRequest request = parseRequest(std::getenv("KELVOMA_FAIL"));
  return request;
}

int traceFile() {
  static int fd = appendedFile("KELVOMA_CALL_TRACE");
  return fd;
}

/// How many calls of each kind the program has made.
struct CallCount {
  const char* call;
  std::atomic<long> made;
};
CallCount kCounts[] = {
    {"open", {0}},      {"read", {0}},      {"write", {0}},        {"fstat", {0}},
    {"fstatat", {0}},   {"statx", {0}},     {"access", {0}},       {"fsync", {0}},
    {"fdatasync", {0}}, {"close", {0}},     {"ftruncate", {0}},    {"fallocate", {0}},
    {"fchmod", {0}},    {"fchown", {0}},    {"fcntl", {0}},        {"lseek", {0}},
    {"readlink", {0}},  {"link", {0}},      {"rename", {0}},       {"unlink", {0}},
    {"xattr", {0}},     {"fsetxattr", {0}}, {"fremovexattr", {0}}, {"fstatfs", {0}},
    {"fadvise", {0}},   {"opendir", {0}},   {"readdir", {0}},      {"getcwd", {0}},
    {"pipe", {0}},      {"spawn", {0}},     {"wait", {0}},         {"kill", {0}},
    {"dup2", {0}},      {"setpgid", {0}},   {"poll", {0}},         {"ioctl", {0}},
    {"tcgetattr", {0}}, {"tcsetattr", {0}}, {"tcflush", {0}},      {"tcgetpgrp", {0}},
    {"tcsetpgrp", {0}}, {"fwrite", {0}},    {"fflush", {0}},       {"syncfs", {0}},
};

/// What becomes of one call.
struct Injection {
  int error = 0;           ///< the call is not made and fails with this errno
  bool shortened = false;  ///< a read or write of fewer bytes
  bool fails() const { return error != 0; }
};

/// Counts a call of the kind `call`, traces it (with the kind of file `fd`
/// is, for a call on a descriptor), and says what becomes of it.
Injection injected(const char* call, int fd = -1) {
  long ordinal = 0;
  for (CallCount& count : kCounts) {
    if (std::strcmp(count.call, call) == 0) ordinal = ++count.made;
  }
  const int saved = errno;
  if (int trace = traceFile(); trace >= 0) {
    std::string line =
        std::string(program_invocation_short_name) + " " + call + " " + std::to_string(ordinal);
    struct stat status;
    if (fd >= 0) {
      line += " ";
      line += rawStatAt(fd, "", &status, AT_EMPTY_PATH) == 0 ? kindOf(status.st_mode) : "none";
    }
    line += "\n";
    syscall(SYS_write, trace, line.data(), line.size());
  }
  errno = saved;
  const FailureRequest& request = failureRequest();
  Injection injection;
  if (request.ordinal == 0 || request.call != call) return injection;
  if (request.program != "*" && request.program != program_invocation_short_name) return injection;
  if (ordinal != request.ordinal && !(request.lasting && ordinal > request.ordinal))
    return injection;
  injection.error = request.error;
  injection.shortened = request.shortened;
  return injection;
}

/// The size a shortened read or write asks for: half, and at least one byte.
std::size_t shortSize(std::size_t size, const Injection& injection) {
  return injection.shortened && size > 1 ? size / 2 : size;
}

template <typename Result, typename... Arguments>
Result passOn(const char* call, const char* symbol, Result failed, Arguments... arguments) {
  if (Injection fault = injected(call); fault.fails()) {
    errno = fault.error;
    return failed;
  }
  return nextOf<Result (*)(Arguments...)>(symbol)(arguments...);
}

/// For the calls that return their error number rather than set errno.
template <typename... Arguments>
int passOnError(const char* call, const char* symbol, Arguments... arguments) {
  if (Injection fault = injected(call); fault.fails()) return fault.error;
  return nextOf<int (*)(Arguments...)>(symbol)(arguments...);
}

// ------------------------------------------------ damage

/// The offset whose byte is written changed, or -1.
long long corruptAt() {
  static long long at = [] {
    const char* text = std::getenv("KELVOMA_CORRUPT_AT");
    return text == nullptr || *text == '\0' ? -1LL : std::atoll(text);
  }();
  return at;
}

/// Where in `size` bytes written to `fd` at file offset `offset` the byte to
/// damage lies, or -1.
long long damagedIndex(int fd, long long offset, std::size_t size) {
  long long at = corruptAt();
  if (at < 0 || offset < 0 || at < offset || at >= offset + static_cast<long long>(size)) return -1;
  struct stat status;
  if (rawStatAt(fd, "", &status, AT_EMPTY_PATH) != 0 || !S_ISREG(status.st_mode)) return -1;
  return at - offset;
}

/// `data` with the byte at `index` changed, in `copy`.
const void* damaged(const void* data, std::size_t size, long long index, std::string& copy) {
  if (index < 0) return data;
  copy.assign(static_cast<const char*>(data), size);
  copy[static_cast<std::size_t>(index)] ^= 1;
  return copy.data();
}

// ------------------------------------------------ the calls

void logWrite(const char* call, ssize_t result, int error, int fd, std::size_t size,
              long long offset, const void* data) {
  struct stat status;
  bool known = rawStatAt(fd, "", &status, AT_EMPTY_PATH) == 0;
  Line line(call, result >= 0, error, fileOf(known ? &status : nullptr));
  line.field("fd", fd).field("n", static_cast<long long>(size));
  if (offset >= 0) line.field("off", offset);
  if (!(known && S_ISREG(status.st_mode)) && data != nullptr)
    line.field("text", escaped(static_cast<const char*>(data), size));
}

int logOpen(const char* call, int fd, int error, int flags) {
  const bool writes = (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
  if (fd < 0 ? writes : writes || (flags & O_DIRECTORY) != 0) {
    Line line(call, fd >= 0, error, fd >= 0 ? fileOfDescriptor(fd) : "none:0");
    if (fd >= 0) line.field("fd", fd);
    if ((flags & O_TRUNC) != 0) line.flag("trunc");
    if ((flags & O_TMPFILE) == O_TMPFILE) line.flag("tmpfile");
  }
  errno = error;
  return fd;
}

/// The line of a reservation of room in `fd` up to `offset` + `length`;
/// errno stays as it was.
void recordReservation(bool ok, int error, int fd, off_t offset, off_t length) {
  Line("fallocate", ok, error, fileOfDescriptor(fd))
      .field("fd", fd)
      .field("len", static_cast<long long>(offset) + static_cast<long long>(length));
}

using OpenAt = int (*)(int, const char*, int, ...);
using Open = int (*)(const char*, int, ...);

}  // namespace

extern "C" {

// ------------------------------------------------ recorded and failed

int openat(int directory, const char* name, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  int fd = passOn<int>("open", "openat", -1, directory, name, flags, mode);
  return logOpen("open", fd, errno, flags);
}

int openat64(int directory, const char* name, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  int fd = passOn<int>("open", "openat64", -1, directory, name, flags, mode);
  return logOpen("open", fd, errno, flags);
}

int open(const char* name, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  int fd = passOn<int>("open", "open", -1, name, flags, mode);
  return logOpen("open", fd, errno, flags);
}

int open64(const char* name, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  int fd = passOn<int>("open", "open64", -1, name, flags, mode);
  return logOpen("open", fd, errno, flags);
}

// openat2 has no wrapper in the C library: it is made through syscall().
long syscall(long number, ...) {
  va_list arguments;
  va_start(arguments, number);
  long a[6];
  for (long& argument : a) argument = va_arg(arguments, long);
  va_end(arguments);
#ifdef SYS_openat2
  if (number == SYS_openat2) {
    if (Injection fault = injected("open"); fault.fails()) {
      errno = fault.error;
      return -1;
    }
  }
#endif
  return nextOf<long (*)(long, ...)>("syscall")(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

ssize_t write(int fd, const void* data, size_t size) {
  const Injection fault = injected("write", fd);
  const int entryError = errno;
  const long long offset = rawOffset(fd);
  if (fault.fails()) {
    logWrite("write", -1, fault.error, fd, size, offset, data);
    errno = fault.error;
    return -1;
  }
  size = shortSize(size, fault);
  std::string copy;
  const void* sent = damaged(data, size, damagedIndex(fd, offset, size), copy);
  errno = entryError;
  ssize_t result = nextOf<ssize_t (*)(int, const void*, size_t)>("write")(fd, sent, size);
  int error = errno;
  logWrite("write", result, error, fd, size, offset, data);
  errno = error;
  return result;
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  const Injection fault = injected("write", fd);
  if (fault.fails()) {
    logWrite("write", -1, fault.error, fd, size, offset, data);
    errno = fault.error;
    return -1;
  }
  size = shortSize(size, fault);
  std::string copy;
  const int entryError = errno;
  const void* sent = damaged(data, size, damagedIndex(fd, offset, size), copy);
  errno = entryError;
  ssize_t result =
      nextOf<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(fd, sent, size, offset);
  int error = errno;
  logWrite("write", result, error, fd, size, offset, data);
  errno = error;
  return result;
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
  const Injection fault = injected("write", fd);
  if (fault.fails()) {
    logWrite("write", -1, fault.error, fd, size, offset, data);
    errno = fault.error;
    return -1;
  }
  size = shortSize(size, fault);
  std::string copy;
  const int entryError = errno;
  const void* sent = damaged(data, size, damagedIndex(fd, offset, size), copy);
  errno = entryError;
  ssize_t result =
      nextOf<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64")(fd, sent, size, offset);
  int error = errno;
  logWrite("write", result, error, fd, size, offset, data);
  errno = error;
  return result;
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
  // Recorded, not damaged or shortened: the copy writes through write().
  std::size_t size = 0;
  for (int i = 0; i < count; ++i) size += parts[i].iov_len;
  const Injection fault = injected("write", fd);
  const int entryError = errno;
  const long long offset = rawOffset(fd);
  if (fault.fails()) {
    logWrite("write", -1, fault.error, fd, size, offset, nullptr);
    errno = fault.error;
    return -1;
  }
  errno = entryError;
  ssize_t result = nextOf<ssize_t (*)(int, const struct iovec*, int)>("writev")(fd, parts, count);
  int error = errno;
  logWrite("write", result, error, fd, size, offset, nullptr);
  errno = error;
  return result;
}

// What the program hands to its standard streams: the C++ streams write
// through these, and the C library's own writes to the descriptor do not
// come through write() above. A failure here is the stream's error.
size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
  const Injection fault = injected("fwrite");
  size_t result = 0;
  int error = fault.error;
  if (fault.fails()) {
    errno = error;
  } else {
    result =
        nextOf<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite")(data, size, count, stream);
    error = errno;
  }
  if (stream == stdout || stream == stderr) {
    const int fd = stream == stdout ? 1 : 2;
    const size_t bytes = size * count;
    Line("fwrite", result == count, error, fileOfDescriptor(fd))
        .field("fd", fd)
        .field("n", static_cast<long long>(bytes))
        .field("text", escaped(static_cast<const char*>(data), bytes));
  }
  errno = error;
  return result;
}

int putc(int c, FILE* stream) {
  const Injection fault = injected("fwrite");
  int result = EOF;
  int error = fault.error;
  if (fault.fails()) {
    errno = error;
  } else {
    result = nextOf<int (*)(int, FILE*)>("putc")(c, stream);
    error = errno;
  }
  if (stream == stdout || stream == stderr) {
    const int fd = stream == stdout ? 1 : 2;
    const char byte = static_cast<char>(c);
    Line("fwrite", result != EOF, error, fileOfDescriptor(fd))
        .field("fd", fd)
        .field("n", 1)
        .field("text", escaped(&byte, 1));
  }
  errno = error;
  return result;
}

int fflush(FILE* stream) {
  int result = passOn<int>("fflush", "fflush", EOF, stream);
  int error = errno;
  if (stream == stdout || stream == stderr) {
    const int fd = stream == stdout ? 1 : 2;
    Line("fflush", result == 0, error, fileOfDescriptor(fd)).field("fd", fd);
  }
  errno = error;
  return result;
}

int fsync(int fd) {
  int result = passOn<int>("fsync", "fsync", -1, fd);
  int error = errno;
  Line("fsync", result == 0, error, fileOfDescriptor(fd)).field("fd", fd);
  errno = error;
  return result;
}

int fdatasync(int fd) {
  int result = passOn<int>("fdatasync", "fdatasync", -1, fd);
  int error = errno;
  Line("fdatasync", result == 0, error, fileOfDescriptor(fd)).field("fd", fd);
  errno = error;
  return result;
}

int syncfs(int fd) {
  int result = passOn<int>("syncfs", "syncfs", -1, fd);
  int error = errno;
  Line("syncfs", result == 0, error, fileOfDescriptor(fd)).field("fd", fd);
  errno = error;
  return result;
}

int ftruncate(int fd, off_t length) {
  int result = passOn<int>("ftruncate", "ftruncate", -1, fd, length);
  int error = errno;
  Line("ftruncate", result == 0, error, fileOfDescriptor(fd))
      .field("fd", fd)
      .field("len", static_cast<long long>(length));
  errno = error;
  return result;
}

int ftruncate64(int fd, off_t length) {
  int result = passOn<int>("ftruncate", "ftruncate64", -1, fd, length);
  int error = errno;
  Line("ftruncate", result == 0, error, fileOfDescriptor(fd))
      .field("fd", fd)
      .field("len", static_cast<long long>(length));
  errno = error;
  return result;
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
  int result = passOn<int>("fallocate", "fallocate", -1, fd, mode, offset, length);
  recordReservation(result == 0, errno, fd, offset, length);
  return result;
}

int fallocate64(int fd, int mode, off_t offset, off_t length) {
  int result = passOn<int>("fallocate", "fallocate64", -1, fd, mode, offset, length);
  recordReservation(result == 0, errno, fd, offset, length);
  return result;
}

int posix_fallocate(int fd, off_t offset, off_t length) {
  int result = passOnError("fallocate", "posix_fallocate", fd, offset, length);
  recordReservation(result == 0, result, fd, offset, length);
  return result;
}

int posix_fallocate64(int fd, off_t offset, off_t length) {
  int result = passOnError("fallocate", "posix_fallocate64", fd, offset, length);
  recordReservation(result == 0, result, fd, offset, length);
  return result;
}

int fchmod(int fd, mode_t mode) {
  int result = passOn<int>("fchmod", "fchmod", -1, fd, mode);
  int error = errno;
  Line("fchmod", result == 0, error, fileOfDescriptor(fd))
      .field("fd", fd)
      .field("mode", static_cast<long long>(mode));
  errno = error;
  return result;
}

int fchown(int fd, uid_t owner, gid_t group) {
  int result = passOn<int>("fchown", "fchown", -1, fd, owner, group);
  int error = errno;
  Line("fchown", result == 0, error, fileOfDescriptor(fd)).field("fd", fd);
  errno = error;
  return result;
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  int result = passOn<int>("fsetxattr", "fsetxattr", -1, fd, name, value, size, flags);
  int error = errno;
  Line("fsetxattr", result == 0, error, fileOfDescriptor(fd)).field("fd", fd);
  errno = error;
  return result;
}

int fremovexattr(int fd, const char* name) {
  int result = passOn<int>("fremovexattr", "fremovexattr", -1, fd, name);
  int error = errno;
  Line("fremovexattr", result == 0, error, fileOfDescriptor(fd)).field("fd", fd);
  errno = error;
  return result;
}

int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
  const int statFlags =
      ((flags & AT_SYMLINK_FOLLOW) != 0 ? 0 : AT_SYMLINK_NOFOLLOW) | (flags & AT_EMPTY_PATH);
  std::string file = fileOfEntry(fromDirectory, from, statFlags);
  int result = passOn<int>("link", "linkat", -1, fromDirectory, from, toDirectory, to, flags);
  int error = errno;
  Line("link", result == 0, error, file).entry(toDirectory, to);
  errno = error;
  return result;
}

int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
  std::string file = fileOfEntry(fromDirectory, from, AT_SYMLINK_NOFOLLOW);
  int result = passOn<int>("rename", "renameat", -1, fromDirectory, from, toDirectory, to);
  int error = errno;
  Line("rename", result == 0, error, file).entry(toDirectory, to);
  errno = error;
  return result;
}

int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to,
              unsigned int flags) {
  std::string file = fileOfEntry(fromDirectory, from, AT_SYMLINK_NOFOLLOW);
  int result = passOn<int>("rename", "renameat2", -1, fromDirectory, from, toDirectory, to, flags);
  int error = errno;
  Line("rename", result == 0, error, file).entry(toDirectory, to);
  errno = error;
  return result;
}

int rename(const char* from, const char* to) {
  std::string file = fileOfEntry(AT_FDCWD, from, AT_SYMLINK_NOFOLLOW);
  int result = passOn<int>("rename", "rename", -1, from, to);
  int error = errno;
  Line("rename", result == 0, error, file).entry(AT_FDCWD, to);
  errno = error;
  return result;
}

int unlinkat(int directory, const char* name, int flags) {
  std::string file = fileOfEntry(directory, name, AT_SYMLINK_NOFOLLOW);
  int result = passOn<int>("unlink", "unlinkat", -1, directory, name, flags);
  int error = errno;
  Line("unlink", result == 0, error, file).entry(directory, name);
  errno = error;
  return result;
}

int close(int fd) {
  struct stat status;
  const bool known = rawStatAt(fd, "", &status, AT_EMPTY_PATH) == 0;
  const bool regular = known && S_ISREG(status.st_mode);
  // A close that fails has still let go of the descriptor, as on Linux.
  const Injection fault = injected("close");
  int result = nextOf<int (*)(int)>("close")(fd);
  int error = errno;
  if (fault.fails()) {
    result = -1;
    error = fault.error;
  }
  if (regular) Line("close", result == 0, error, fileOf(&status)).field("fd", fd);
  errno = error;
  return result;
}

// ------------------------------------------------ failed, not recorded

ssize_t read(int fd, void* data, size_t size) {
  const Injection fault = injected("read", fd);
  if (fault.fails()) {
    errno = fault.error;
    return -1;
  }
  return nextOf<ssize_t (*)(int, void*, size_t)>("read")(fd, data, shortSize(size, fault));
}

ssize_t pread(int fd, void* data, size_t size, off_t offset) {
  const Injection fault = injected("read", fd);
  if (fault.fails()) {
    errno = fault.error;
    return -1;
  }
  return nextOf<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, data, shortSize(size, fault),
                                                                 offset);
}

ssize_t pread64(int fd, void* data, size_t size, off_t offset) {
  const Injection fault = injected("read", fd);
  if (fault.fails()) {
    errno = fault.error;
    return -1;
  }
  return nextOf<ssize_t (*)(int, void*, size_t, off_t)>("pread64")(fd, data, shortSize(size, fault),
                                                                   offset);
}

int fstat(int fd, struct stat* status) { return passOn<int>("fstat", "fstat", -1, fd, status); }
int fstat64(int fd, struct stat64* status) {
  return passOn<int>("fstat", "fstat64", -1, fd, status);
}
int fstatat(int directory, const char* name, struct stat* status, int flags) {
  return passOn<int>("fstatat", "fstatat", -1, directory, name, status, flags);
}
int fstatat64(int directory, const char* name, struct stat64* status, int flags) {
  return passOn<int>("fstatat", "fstatat64", -1, directory, name, status, flags);
}
int stat(const char* name, struct stat* status) {
  return passOn<int>("fstatat", "stat", -1, name, status);
}
int stat64(const char* name, struct stat64* status) {
  return passOn<int>("fstatat", "stat64", -1, name, status);
}
int statx(int directory, const char* name, int flags, unsigned int mask, struct statx* status) {
  return passOn<int>("statx", "statx", -1, directory, name, flags, mask, status);
}
int access(const char* name, int mode) { return passOn<int>("access", "access", -1, name, mode); }
int faccessat(int directory, const char* name, int mode, int flags) {
  return passOn<int>("access", "faccessat", -1, directory, name, mode, flags);
}
int fcntl(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return passOn<int>("fcntl", "fcntl", -1, fd, command, argument);
}
int fcntl64(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return passOn<int>("fcntl", "fcntl64", -1, fd, command, argument);
}
off_t lseek(int fd, off_t offset, int whence) {
  return passOn<off_t>("lseek", "lseek", -1, fd, offset, whence);
}
off_t lseek64(int fd, off_t offset, int whence) {
  return passOn<off_t>("lseek", "lseek64", -1, fd, offset, whence);
}
ssize_t readlink(const char* name, char* buffer, size_t size) {
  return passOn<ssize_t>("readlink", "readlink", -1, name, buffer, size);
}
ssize_t readlinkat(int directory, const char* name, char* buffer, size_t size) {
  return passOn<ssize_t>("readlink", "readlinkat", -1, directory, name, buffer, size);
}
ssize_t fgetxattr(int fd, const char* name, void* value, size_t size) {
  return passOn<ssize_t>("xattr", "fgetxattr", -1, fd, name, value, size);
}
ssize_t flistxattr(int fd, char* list, size_t size) {
  return passOn<ssize_t>("xattr", "flistxattr", -1, fd, list, size);
}
ssize_t listxattr(const char* name, char* list, size_t size) {
  return passOn<ssize_t>("xattr", "listxattr", -1, name, list, size);
}
int fstatfs(int fd, struct statfs* status) {
  return passOn<int>("fstatfs", "fstatfs", -1, fd, status);
}
int fstatfs64(int fd, struct statfs64* status) {
  return passOn<int>("fstatfs", "fstatfs64", -1, fd, status);
}
int posix_fadvise(int fd, off_t offset, off_t length, int advice) {
  return passOnError("fadvise", "posix_fadvise", fd, offset, length, advice);
}
int posix_fadvise64(int fd, off_t offset, off_t length, int advice) {
  return passOnError("fadvise", "posix_fadvise64", fd, offset, length, advice);
}
DIR* opendir(const char* name) { return passOn<DIR*>("opendir", "opendir", nullptr, name); }
DIR* fdopendir(int fd) { return passOn<DIR*>("opendir", "fdopendir", nullptr, fd); }
struct dirent* readdir(DIR* entries) {
  return passOn<struct dirent*>("readdir", "readdir", nullptr, entries);
}
struct dirent64* readdir64(DIR* entries) {
  return passOn<struct dirent64*>("readdir", "readdir64", nullptr, entries);
}
char* getcwd(char* buffer, size_t size) {
  return passOn<char*>("getcwd", "getcwd", nullptr, buffer, size);
}
int pipe2(int* fds, int flags) { return passOn<int>("pipe", "pipe2", -1, fds, flags); }
int pipe(int* fds) { return passOn<int>("pipe", "pipe", -1, fds); }
int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attributes, char* const arguments[],
                char* const environment[]) {
  return passOnError("spawn", "posix_spawn", pid, path, actions, attributes, arguments,
                     environment);
}
int posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                 const posix_spawnattr_t* attributes, char* const arguments[],
                 char* const environment[]) {
  return passOnError("spawn", "posix_spawnp", pid, file, actions, attributes, arguments,
                     environment);
}
pid_t waitpid(pid_t pid, int* status, int options) {
  return passOn<pid_t>("wait", "waitpid", -1, pid, status, options);
}
int waitid(idtype_t type, id_t id, siginfo_t* information, int options) {
  return passOn<int>("wait", "waitid", -1, type, id, information, options);
}
int kill(pid_t pid, int signal) { return passOn<int>("kill", "kill", -1, pid, signal); }
int dup2(int from, int to) { return passOn<int>("dup2", "dup2", -1, from, to); }
int setpgid(pid_t pid, pid_t group) { return passOn<int>("setpgid", "setpgid", -1, pid, group); }
int poll(struct pollfd* fds, nfds_t count, int timeout) {
  return passOn<int>("poll", "poll", -1, fds, count, timeout);
}
int ppoll(struct pollfd* fds, nfds_t count, const struct timespec* timeout, const sigset_t* mask) {
  return passOn<int>("poll", "ppoll", -1, fds, count, timeout, mask);
}
int ioctl(int fd, unsigned long request, ...) {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return passOn<int>("ioctl", "ioctl", -1, fd, request, argument);
}
int tcgetattr(int fd, struct termios* settings) {
  return passOn<int>("tcgetattr", "tcgetattr", -1, fd, settings);
}
int tcsetattr(int fd, int when, const struct termios* settings) {
  return passOn<int>("tcsetattr", "tcsetattr", -1, fd, when, settings);
}
int tcflush(int fd, int queue) { return passOn<int>("tcflush", "tcflush", -1, fd, queue); }
pid_t tcgetpgrp(int fd) { return passOn<pid_t>("tcgetpgrp", "tcgetpgrp", -1, fd); }
int tcsetpgrp(int fd, pid_t group) { return passOn<int>("tcsetpgrp", "tcsetpgrp", -1, fd, group); }

}  // extern "C"
