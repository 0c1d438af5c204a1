/*
 * Works without unnamed files: the first two functions only fail with EOPNOTSUPP, and
 * makeScratchFile creates a named file and unlinks it, so that the descriptor alone keeps it
 * alive.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "command/path_descriptor.h"
#include "command/temporary_file.h"
#include "command/unnamed_file.h"

namespace kelvoma::command {

Descriptor makeUnnamedFile(int, mode_t) {
  errno = EOPNOTSUPP;
  return Descriptor();
}

bool nameUnnamedFile(int, int, const std::string&) {
  errno = EOPNOTSUPP;
  return false;
}

Descriptor makeScratchFile(int directory, const char* name) {
  Descriptor place(openDirectoryToSearch(directory, name));
  if (!place.valid()) return place;
  // Only a taken name is tried again, with a new one each time; any other error ends the loop.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = temporaryName();
    // The name lives only between these two calls, and no signal but
    // SIGKILL ends the process there.
    SignalBlock block;
    Descriptor file(openat(place.get(), candidate.c_str(),
                           O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                           S_IRUSR | S_IWUSR));
    // Leaving the block lets held signals in, but its destructor keeps errno for the caller.
    if (!file.valid()) {
      if (errno == EEXIST) continue;
      return file;
    }
    if (unlinkat(place.get(), candidate.c_str(), 0) != 0) {
      // Closing the file may change errno, so the error of the unlink is put back after it.
      const int error = errno;
      file.reset();
      errno = error;
      return file;
    }
    return file;
  }
  errno = EEXIST;
  return Descriptor();
}

}  // namespace kelvoma::command
