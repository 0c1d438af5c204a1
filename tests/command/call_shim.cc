// Preloaded into kelvoma-command by the tests (LD_PRELOAD): records the calls
// that write, flush, name and remove files, in the order they are made, and
// can damage one byte of what is written, as a failing disk would.
//
//   KELVOMA_CALL_LOG=PATH    appends one line a call to PATH (call_log.h reads it)
//   KELVOMA_CORRUPT_AT=N     the byte at offset N of a regular file is written
//                            changed (its lowest bit flipped)
//
// A line is `CALL RESULT KIND:INODE FIELD...`: RESULT is `ok` or `err:ERRNO`;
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
// To record another call: a wrapper that calls the next definition through
// nextOf() and writes its line with Line; the log itself is written by raw
// system calls, so that it never records itself.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// ------------------------------------------------ the log

int logFile() {
  static int fd = [] {
    const char* path = std::getenv("KELVOMA_CALL_LOG");
    if (path == nullptr || *path == '\0') return -1;
    return static_cast<int>(
        syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  }();
  return fd;
}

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
  return fileOf(fstat(fd, &status) == 0 ? &status : nullptr);
}

/// The file an entry names now, the entry itself when it is a link.
std::string fileOfEntry(int directory, const char* name, int flags) {
  struct stat status;
  return fileOf(fstatat(directory, name, &status, flags) == 0 ? &status : nullptr);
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

template <typename Function>
Function nextOf(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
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
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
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
  bool known = fstat(fd, &status) == 0;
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

mode_t modeOf(int flags, va_list arguments) {
  const bool hasMode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  // The caller started `arguments` (va_start); the analyzer does not follow a
  // va_list handed on to a function and takes it for one never started.
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  return hasMode ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

using OpenAt = int (*)(int, const char*, int, ...);
using Open = int (*)(const char*, int, ...);

}  // namespace

extern "C" {

int openat(int directory, const char* name, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  int fd = nextOf<OpenAt>("openat")(directory, name, flags, mode);
  return logOpen("open", fd, errno, flags);
}

int openat64(int directory, const char* name, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  int fd = nextOf<OpenAt>("openat64")(directory, name, flags, mode);
  return logOpen("open", fd, errno, flags);
}

int open(const char* name, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  int fd = nextOf<Open>("open")(name, flags, mode);
  return logOpen("open", fd, errno, flags);
}

int open64(const char* name, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  int fd = nextOf<Open>("open64")(name, flags, mode);
  return logOpen("open", fd, errno, flags);
}

ssize_t write(int fd, const void* data, size_t size) {
  const int entryError = errno;
  const long long offset = lseek(fd, 0, SEEK_CUR);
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
  // Recorded, not damaged: the copy writes through write().
  std::size_t size = 0;
  for (int i = 0; i < count; ++i) size += parts[i].iov_len;
  const int entryError = errno;
  const long long offset = lseek(fd, 0, SEEK_CUR);
  errno = entryError;
  ssize_t result = nextOf<ssize_t (*)(int, const struct iovec*, int)>("writev")(fd, parts, count);
  int error = errno;
  logWrite("write", result, error, fd, size, offset, nullptr);
  errno = error;
  return result;
}

// What the program hands to its standard streams: the C++ streams write
// through these, and the C library's own writes to the descriptor do not
// come through write() above.
size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
  size_t result =
      nextOf<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite")(data, size, count, stream);
  int error = errno;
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
  int result = nextOf<int (*)(int, FILE*)>("putc")(c, stream);
  int error = errno;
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
  int result = nextOf<int (*)(FILE*)>("fflush")(stream);
  int error = errno;
  if (stream == stdout || stream == stderr) {
    const int fd = stream == stdout ? 1 : 2;
    Line("fflush", result == 0, error, fileOfDescriptor(fd)).field("fd", fd);
  }
  errno = error;
  return result;
}

int fsync(int fd) {
  int result = nextOf<int (*)(int)>("fsync")(fd);
  int error = errno;
  Line("fsync", result == 0, error, fileOfDescriptor(fd)).field("fd", fd);
  errno = error;
  return result;
}

int fdatasync(int fd) {
  int result = nextOf<int (*)(int)>("fdatasync")(fd);
  int error = errno;
  Line("fdatasync", result == 0, error, fileOfDescriptor(fd)).field("fd", fd);
  errno = error;
  return result;
}

int syncfs(int fd) {
  int result = nextOf<int (*)(int)>("syncfs")(fd);
  int error = errno;
  Line("syncfs", result == 0, error, fileOfDescriptor(fd)).field("fd", fd);
  errno = error;
  return result;
}

int ftruncate(int fd, off_t length) {
  int result = nextOf<int (*)(int, off_t)>("ftruncate")(fd, length);
  int error = errno;
  Line("ftruncate", result == 0, error, fileOfDescriptor(fd))
      .field("fd", fd)
      .field("len", static_cast<long long>(length));
  errno = error;
  return result;
}

int ftruncate64(int fd, off_t length) {
  int result = nextOf<int (*)(int, off_t)>("ftruncate64")(fd, length);
  int error = errno;
  Line("ftruncate", result == 0, error, fileOfDescriptor(fd))
      .field("fd", fd)
      .field("len", static_cast<long long>(length));
  errno = error;
  return result;
}

int fchmod(int fd, mode_t mode) {
  int result = nextOf<int (*)(int, mode_t)>("fchmod")(fd, mode);
  int error = errno;
  Line("fchmod", result == 0, error, fileOfDescriptor(fd))
      .field("fd", fd)
      .field("mode", static_cast<long long>(mode));
  errno = error;
  return result;
}

int fchown(int fd, uid_t owner, gid_t group) {
  int result = nextOf<int (*)(int, uid_t, gid_t)>("fchown")(fd, owner, group);
  int error = errno;
  Line("fchown", result == 0, error, fileOfDescriptor(fd)).field("fd", fd);
  errno = error;
  return result;
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  int result = nextOf<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr")(
      fd, name, value, size, flags);
  int error = errno;
  Line("fsetxattr", result == 0, error, fileOfDescriptor(fd)).field("fd", fd);
  errno = error;
  return result;
}

int fremovexattr(int fd, const char* name) {
  int result = nextOf<int (*)(int, const char*)>("fremovexattr")(fd, name);
  int error = errno;
  Line("fremovexattr", result == 0, error, fileOfDescriptor(fd)).field("fd", fd);
  errno = error;
  return result;
}

int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
  const int statFlags =
      ((flags & AT_SYMLINK_FOLLOW) != 0 ? 0 : AT_SYMLINK_NOFOLLOW) | (flags & AT_EMPTY_PATH);
  std::string file = fileOfEntry(fromDirectory, from, statFlags);
  int result = nextOf<int (*)(int, const char*, int, const char*, int)>("linkat")(
      fromDirectory, from, toDirectory, to, flags);
  int error = errno;
  Line("link", result == 0, error, file).entry(toDirectory, to);
  errno = error;
  return result;
}

int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
  std::string file = fileOfEntry(fromDirectory, from, AT_SYMLINK_NOFOLLOW);
  int result = nextOf<int (*)(int, const char*, int, const char*)>("renameat")(fromDirectory, from,
                                                                               toDirectory, to);
  int error = errno;
  Line("rename", result == 0, error, file).entry(toDirectory, to);
  errno = error;
  return result;
}

int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to,
              unsigned int flags) {
  std::string file = fileOfEntry(fromDirectory, from, AT_SYMLINK_NOFOLLOW);
  int result = nextOf<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(
      fromDirectory, from, toDirectory, to, flags);
  int error = errno;
  Line("rename", result == 0, error, file).entry(toDirectory, to);
  errno = error;
  return result;
}

int rename(const char* from, const char* to) {
  std::string file = fileOfEntry(AT_FDCWD, from, AT_SYMLINK_NOFOLLOW);
  int result = nextOf<int (*)(const char*, const char*)>("rename")(from, to);
  int error = errno;
  Line("rename", result == 0, error, file).entry(AT_FDCWD, to);
  errno = error;
  return result;
}

int unlinkat(int directory, const char* name, int flags) {
  std::string file = fileOfEntry(directory, name, AT_SYMLINK_NOFOLLOW);
  int result = nextOf<int (*)(int, const char*, int)>("unlinkat")(directory, name, flags);
  int error = errno;
  Line("unlink", result == 0, error, file).entry(directory, name);
  errno = error;
  return result;
}

int close(int fd) {
  struct stat status;
  const bool known = fstat(fd, &status) == 0;
  const bool regular = known && S_ISREG(status.st_mode);
  int result = nextOf<int (*)(int)>("close")(fd);
  int error = errno;
  if (regular) Line("close", result == 0, error, fileOf(&status)).field("fd", fd);
  errno = error;
  return result;
}

}  // extern "C"
