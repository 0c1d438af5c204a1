/*
 * Opens a copy's source, moves its bytes and checks what arrived. openSource leaves a blocking
 * descriptor, a status and the matched names in a SourceFile; pump reads from a descriptor's
 * current offset, while compareWritten reads the sources again from their start with pread and so
 * moves no offset. Both cut a text source at its first kEndMark, so they agree on which bytes
 * belong to the copy. Failures come back as a CopyOutcome, those of a write or an open derived
 * from errno.
 */
#include "command/source_copy.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "command/dos_devices.h"
#include "command/kernel_files.h"
#include "command/name_lookup.h"
#include "command/open_file_path.h"
#include "command/write_all.h"

namespace kelvoma::command {

namespace {

constexpr std::size_t kBlockSize = 128 * 1024;

}  // namespace

bool clearNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  // F_SETFL replaces all the status flags, so the others are read first and put back.
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

CopyOutcome openSource(std::string_view written, SourceFile& source) {
  // A NUL byte would end the name early in every system call.
  if (written.find('\0') != std::string_view::npos) return CopyOutcome::sourceNotFound;
  switch (dosDeviceNamed(written)) {
    case DosDevice::none:
      break;
    case DosDevice::nul:
      // An empty file.
      source.descriptor = Descriptor(::open("/dev/null", O_RDONLY | O_CLOEXEC));
      if (!source.descriptor.valid() || fstat(source.descriptor.get(), &source.status) != 0)
        return CopyOutcome::readFault;
      // The device's own status says character device. With this type it passes for a regular
      // file, and since reading it gives end of file at once, pump returns ok without writing.
      source.status.st_mode = S_IFREG | 0644;
      source.entryName = "NUL";
      return CopyOutcome::ok;
    case DosDevice::console:
    case DosDevice::printer:
    case DosDevice::serial:
      return CopyOutcome::sourceNotFile;
  }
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
  // The kernel's own files: endless, or waiting for ever, or acting when read.
  if (onKernelFileSystem(where.directory.get())) return CopyOutcome::sourceNotFile;
  // Looked at before it is opened: opening a device or a FIFO may act on it.
  struct stat status;
  // With no flags a symbolic link is followed, so the type judged below is its target's.
  if (fstatat(where.directory.get(), where.entry.c_str(), &status, 0) != 0) {
    return sourceOpenOutcome(errno);
  }
  if (S_ISDIR(status.st_mode)) return CopyOutcome::sourceNotFound;
  if (!S_ISREG(status.st_mode)) return CopyOutcome::sourceNotFile;
  // The entry may be replaced after the look above. O_NONBLOCK then keeps the open of a FIFO from
  // waiting for a writer, and O_NOCTTY keeps a terminal from becoming the controlling one.
  source.descriptor = Descriptor(openat(where.directory.get(), where.entry.c_str(),
                                        O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!source.descriptor.valid()) return sourceOpenOutcome(errno);
  // The checks are made again on the descriptor, which stays on one file whatever happens to the
  // name.
  if (fstat(source.descriptor.get(), &source.status) != 0) return CopyOutcome::readFault;
  if (S_ISDIR(source.status.st_mode)) return CopyOutcome::sourceNotFound;
  if (!S_ISREG(source.status.st_mode)) return CopyOutcome::sourceNotFile;
  // The directory passed this test, but a link in it may lead to another file system.
  if (onKernelFileSystem(source.descriptor.get())) return CopyOutcome::sourceNotFile;
  // Only the open needed the flag; pump takes EAGAIN from a read as a fault.
  if (!clearNonBlocking(source.descriptor.get())) return CopyOutcome::readFault;
  noteOpenedName(source.descriptor.get(), where.directory.get(), where.entry);
  source.entryName = where.entry;
  source.foundName = std::move(where.found);
  return CopyOutcome::ok;
}

CopyOutcome pump(int from, int to, bool text) {
  // Not cleared first: only what a read put there is ever used. (new[]
  // rather than make_unique_for_overwrite, which libc++ 14 lacks.)
  const std::unique_ptr<char[]> buffer(new char[kBlockSize]);
  for (;;) {
    // A short read is not the end; only a count of 0 is.
    ssize_t count = read(from, buffer.get(), kBlockSize);
    if (count < 0) {
      if (errno == EINTR) continue;
      return CopyOutcome::readFault;
    }
    if (count == 0) return CopyOutcome::ok;
    std::size_t size = static_cast<std::size_t>(count);
    const char* end =
        text ? static_cast<const char*>(std::memchr(buffer.get(), kEndMark, size)) : nullptr;
    // In text mode "ab", Ctrl-Z, "cd" gives size 2: "ab" is written, the mark is not, and the rest
    // is dropped. A mark in the first byte leaves an empty write, which succeeds.
    if (end != nullptr) size = static_cast<std::size_t>(end - buffer.get());
    if (!writeAll(to, std::string_view(buffer.get(), size))) return destinationOutcome(errno);
    if (end != nullptr) return CopyOutcome::ok;
  }
}

// The descriptors of `parts` must allow pread. Example: a text part "ab", Ctrl-Z, "c", then a
// binary part "de", with `endMark` set, call for "abde" and one Ctrl-Z, so the file must end at
// `from` + 5.
CopyOutcome compareWritten(const std::vector<PumpedPart>& parts, bool endMark, int written,
                           off_t from) {
  // Flushed and dropped from the cache, so that the reading comes from the disk.
  if (fsync(written) != 0 && errno != EINVAL) return destinationOutcome(errno);
#ifdef POSIX_FADV_DONTNEED
  // This is only advice, so its result is not looked at: if refused, the comparison still holds
  // but may read cached bytes.
  posix_fadvise(written, 0, 0, POSIX_FADV_DONTNEED);
#endif

  std::vector<char> expected(kBlockSize);
  std::vector<char> found(kBlockSize);
  off_t at = from;
  // Compares the next `size` bytes of the written file with `expected`.
  auto agrees = [&](std::size_t size) {
    // pread may give less than asked, so the block is gathered before it is compared. `size` never
    // exceeds kBlockSize, the length of both buffers.
    std::size_t done = 0;
    while (done < size) {
      ssize_t count =
          pread(written, found.data() + done, size - done, at + static_cast<off_t>(done));
      if (count < 0 && errno == EINTR) continue;
      // A file that ends too early, or cannot be read, does not agree.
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
      // The same cut as in pump; without it the bytes after the mark, never copied, would fail the
      // comparison.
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
  // Every expected byte has matched by now, but the file may go on after them; its size must equal
  // the offset reached.
  return status.st_size == at ? CopyOutcome::ok : CopyOutcome::verifyFailed;
}

}  // namespace kelvoma::command
