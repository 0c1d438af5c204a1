/*
 * Replaces a file's content while keeping the file itself, in steps that share only descriptors
 * and errno. The caller fills the descriptor from makeStage, asks reserveRoom about the finished
 * length, then calls writeOver. The order matters because writeOver's first write destroys old
 * content.
 */
#include "command/in_place_stage.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "command/block_reservation.h"
#include "command/unnamed_file.h"
#include "command/write_all.h"

namespace kelvoma::command {

Descriptor makeStage(int destinationDirectory) {
  std::vector<std::string> places;
  // A relative TMPDIR is passed over, since its meaning would change with the current directory.
  if (const char* temporary = std::getenv("TMPDIR"); temporary != nullptr && *temporary == '/')
    places.emplace_back(temporary);
  places.emplace_back("/tmp");
  for (const std::string& place : places) {
    Descriptor stage = makeScratchFile(AT_FDCWD, place.c_str());
    if (stage.valid()) return stage;
  }
  return makeScratchFile(destinationDirectory, ".");
}

CopyOutcome reserveRoom(int fd, off_t length) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(length) > limit.rlim_cur)
    return CopyOutcome::diskFull;
  if (length == 0) return CopyOutcome::ok;
  // The size stays as it is: the old content is whole until it is written over.
  if (reserveBlocks(fd, length) == 0) return CopyOutcome::ok;
  // Other errors do not settle whether there is space, so the free blocks are counted instead.
  if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return CopyOutcome::diskFull;
  struct stat status;
  struct statvfs system;
  if (fstat(fd, &status) != 0 || fstatvfs(fd, &system) != 0) return CopyOutcome::ok;
  // Blocks the file already holds count as room: for length 10000, 4096 held and 4096 free give
  // 8192, so diskFull.
  const unsigned long long held = static_cast<unsigned long long>(status.st_blocks) * 512;
  // Root may use the blocks kept back for it.
  const unsigned long long free =
      static_cast<unsigned long long>(geteuid() == 0 ? system.f_bfree : system.f_bavail) *
      system.f_frsize;
  return held + free < static_cast<unsigned long long>(length) ? CopyOutcome::diskFull
                                                               : CopyOutcome::ok;
}

bool writeOver(int fd, int stage, off_t length) {
  std::vector<char> buffer(128 * 1024);
  if (lseek(fd, 0, SEEK_SET) != 0) return false;
  for (off_t at = 0; at < length;) {
    ssize_t count = pread(stage, buffer.data(), buffer.size(), at);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      // The stage ended before length; end of file sets no errno, so one is supplied.
      if (count == 0) errno = EIO;
      return false;
    }
    if (!writeAll(fd, std::string_view(buffer.data(), static_cast<std::size_t>(count))))
      return false;
    at += count;
  }
  // Cuts the tail of a longer old file: 4 new bytes over 10 leave 4.
  return ftruncate(fd, length) == 0;
}

}  // namespace kelvoma::command
