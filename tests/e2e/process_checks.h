// Looking at the processes of a test's terminal session through /proc: which
// are stopped, whether one is gone, and waiting for a condition to hold.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "harness/session.h"

namespace kelvoma::e2e {

/// Waits until `holds`, looking again every millisecond; the deadline only
/// detects a failure.
inline bool eventually(const std::function<bool()>& holds,
                       std::chrono::milliseconds timeout = kDefaultTimeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

/// The bound of a loop that feeds a list line by line until keys sent
/// before have acted. The terminal hands typed keys on as signals in the
/// kernel's own time, which under load can be longer than kelvoma takes to
/// read hundreds of lines: so the bound is a time, and each further round
/// waits a millisecond first. The deadline only detects a failure.
class FeedPace {
 public:
  bool another() {
    if (std::chrono::steady_clock::now() > deadline_) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  }

 private:
  std::chrono::steady_clock::time_point deadline_ =
      std::chrono::steady_clock::now() + kDefaultTimeout;
};

/// The first line of a file under /proc, or "" when the process is gone.
inline std::string procLine(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char text[1024];
  const ssize_t length = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : "";
}

/// One process as /proc/PID/stat tells it.
struct ProcessState {
  char state = 0;  ///< 0 when the process is gone
  int parent = 0, group = 0, session = 0;
};

inline ProcessState processState(long pid) {
  ProcessState found;
  const std::string stat = procLine("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t end = stat.rfind(')');  // the command name may hold anything
  if (end == std::string::npos || std::sscanf(stat.c_str() + end + 1, " %c %d %d %d", &found.state,
                                              &found.parent, &found.group, &found.session) != 4)
    return ProcessState{};
  return found;
}

/// Whether the process has ended and been waited for (a zombie still counts).
inline bool processGone(long pid) { return pid > 0 && processState(pid).state == 0; }

/// How many processes of the terminal session pass `test` (given the pid).
inline int countInSession(const Session& session,
                          const std::function<bool(long, const ProcessState&)>& test) {
  DIR* processes = ::opendir("/proc");
  if (processes == nullptr) return 0;
  int count = 0;
  while (const dirent* entry = ::readdir(processes)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    const long pid = std::stol(entry->d_name);
    const ProcessState state = processState(pid);
    if (state.session == session.pid() && test(pid, state)) ++count;
  }
  ::closedir(processes);
  return count;
}

/// A process of the terminal session that runs the program `path`, or -1.
inline long pidOfProgram(const Session& session, const std::string& path) {
  long found = -1;
  countInSession(session, [&](long pid, const ProcessState&) {
    char target[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length > 0 && std::string(target, static_cast<std::size_t>(length)) == path) found = pid;
    return false;
  });
  return found;
}

/// The processes of the terminal session that are stopped (by job control).
inline int stoppedInSession(const Session& session) {
  return countInSession(session, [](long, const ProcessState& s) { return s.state == 'T'; });
}

/// Whether kelvoma reads single keys: paused, or at the key prompt.
inline bool readsKeys(const Session& session) {
  return (session.terminalSettings().c_lflag & ICANON) == 0;
}

/// Whether the process sleeps in the system call `number`.
inline bool sleepsIn(long pid, long number) {
  long now = -1;
  return processState(pid).state == 'S' &&
         std::sscanf(procLine("/proc/" + std::to_string(pid) + "/syscall").c_str(), "%ld", &now) ==
             1 &&
         now == number;
}

/// The system call kelvoma waits in with the keys' signals let through:
/// ppoll(), or poll() in the portable build, which lacks it.
#ifdef KELVOMA_PORTABLE
constexpr long kSignalWaitCall = SYS_poll;
#else
constexpr long kSignalWaitCall = SYS_ppoll;
#endif

/// Whether a process of the session sleeps in the wait that lets the keys'
/// signals through. The pause switches the terminal to single keys first and
/// only then counts the keys typed before it; once it sleeps there, the next
/// key sent is the one that ends it.
inline bool sleepsInTheSignalWait(const Session& session) {
  return countInSession(session, [](long pid, const ProcessState&) {
           return sleepsIn(pid, kSignalWaitCall);
         }) > 0;
}

/// Paused between two statements and waiting for the key that ends the pause.
inline bool pausedForKey(const Session& session) {
  return readsKeys(session) && sleepsInTheSignalWait(session);
}

/// A process id written by a test script into a file, or -1 while there is none.
inline long pidFromFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return -1;
  long pid = -1;
  if (std::fscanf(file, "%ld", &pid) != 1) pid = -1;
  std::fclose(file);
  return pid;
}

}  // namespace kelvoma::e2e
