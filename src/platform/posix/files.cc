#include "platform/posix/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/posix/errno_table.h"
#include "platform/posix/signal_wait.h"
#include "platform/posix/signals.h"

namespace kelvoma::platform {
namespace {

char foldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return foldCase(x) == foldCase(y);
         });
}

/// The entry of the current directory whose name equals `name` without
/// regard to case; of several, the one that sorts first bytewise.
std::string caseInsensitiveMatch(std::string_view name) {
  std::vector<std::string> matches;
  if (DIR* directory = opendir(".")) {
    while (dirent* entry = readdir(directory))
      if (equalIgnoringCase(entry->d_name, name)) matches.emplace_back(entry->d_name);
    closedir(directory);
  }
  if (matches.empty()) return {};
  return *std::min_element(matches.begin(), matches.end());
}

int openReadOnly(const std::string& name) {
  int fd;
  // O_NONBLOCK: a FIFO without a writer does not hold the open; regular
  // files do not heed it.
  do fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  return fd;
}

/// The name of the user `uid`, or its number when it has none.
std::string userName(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && found->pw_name[0] != '\0')
    return found->pw_name;
  return "user " + std::to_string(uid);
}

/// Whether the group `gid` is the running user's alone: the user's own
/// group, with no member listed but the user.
bool groupIsTheUsersAlone(gid_t gid) {
  if (gid != ::getegid()) return false;
  std::vector<char> buffer(65536);
  group entry{};
  group* found = nullptr;
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return false;
  const std::string self = userName(::geteuid());
  for (char** member = found->gr_mem; member != nullptr && *member != nullptr; ++member)
    if (self != *member) return false;
  return true;
}

enum class Wait { readable, request, failed };

/// Waits until `fd` can be read (data, or the end of the data) or a key
/// request comes. The watched signals are held off from the test of the
/// requests to the wait, which lets them through.
Wait waitToRead(int fd) {
  const sigset_t watched = watchedSignals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &watched, &previous);
  Wait outcome = Wait::request;
  while (!watchRequestPending()) {
    pollfd readable{fd, POLLIN, 0};
    const int ready = waitWithSignalsLetThrough(&readable, 1, nullptr, previous);
    if (ready > 0) {
      outcome = Wait::readable;
      break;
    }
    if (ready < 0 && errno != EINTR) {
      outcome = Wait::failed;
      break;
    }
  }
  const int saved = errno;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = saved;
  return outcome;
}

}  // namespace

OpenResult PosixFiles::openForReading(std::string_view name) {
  int fd = openReadOnly(std::string(name));
  if (fd < 0 && errno == ENOENT && name.find('/') == std::string_view::npos) {
    std::string other = caseInsensitiveMatch(name);
    if (!other.empty())
      fd = openReadOnly(other);
    else
      errno = ENOENT;
  }
  if (fd < 0) return {-1, openErrorNumber(errno)};
  struct stat status {};
  if (::fstat(fd, &status) == 0 && !S_ISREG(status.st_mode)) waiting_.insert(fd);
  return {fd, 0};
}

ReadResult PosixFiles::read(int handle, std::span<std::uint8_t> into) {
  const bool waits = waiting_.contains(handle);
  for (;;) {
    if (watchRequestPending()) return {0, 0, true};
    if (waits) {
      const Wait wait = waitToRead(handle);
      if (wait == Wait::request) return {0, 0, true};
      if (wait == Wait::failed) return {0, readErrorNumber(errno)};
    }
    ssize_t got = ::read(handle, into.data(), into.size());
    if (got >= 0) return {static_cast<std::size_t>(got), 0};
    // Data another reader took first: wait again.
    if (errno == EINTR || (waits && (errno == EAGAIN || errno == EWOULDBLOCK))) continue;
    return {0, readErrorNumber(errno)};
  }
}

std::optional<OtherWriters> PosixFiles::otherWritersOf(std::string_view name) {
  std::string path = name.empty() ? std::string(".") : std::string(name);
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    if (errno != ENOENT || name.find('/') != std::string_view::npos) return std::nullopt;
    path = caseInsensitiveMatch(name);
    if (path.empty() || ::stat(path.c_str(), &status) != 0) return std::nullopt;
  }
  OtherWriters writers;
  if (status.st_uid != ::geteuid() && status.st_uid != 0) writers.owner = userName(status.st_uid);
  writers.othersMayWrite =
      (status.st_mode & S_IWOTH) != 0 ||
      ((status.st_mode & S_IWGRP) != 0 && !groupIsTheUsersAlone(status.st_gid));
  writers.sticky = S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0;
  return writers;
}

ErrorNumber PosixFiles::close(int handle) {
  waiting_.erase(handle);
  if (::close(handle) == 0 || errno == EINTR) return 0;
  return readErrorNumber(errno);
}

ErrorNumber enterDirectory(const std::string& name) {
  int result;
  do result = ::chdir(name.c_str());
  while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : directoryErrorNumber(errno);
}

}  // namespace kelvoma::platform
