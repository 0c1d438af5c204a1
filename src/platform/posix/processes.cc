#include "platform/posix/processes.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "common/interpreter_reason.h"
#include "common/path_text.h"
#include "platform/posix/end_guard.h"
#include "platform/posix/errno_table.h"
#include "platform/posix/foreground.h"
#include "platform/posix/own_file.h"
#include "platform/posix/pipe_ends.h"
#include "platform/posix/start_judgement.h"
#include "platform/posix/terminal_settings.h"

// Not every C library declares it in <unistd.h>.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace kelvoma::platform {
namespace {

constexpr const char* kInterpreterName = "kelvoma-command";

std::vector<char*> argumentVector(std::vector<std::string>& words) {
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

/// The pipe the interpreter writes its reason to: the read end, kept by
/// kelvoma (close-on-exec), and an inheritable copy of the write end that
/// only the interpreter keeps open once it has started.
struct ReasonPipe {
  int readEnd = -1;
  int childEnd = -1;
  ReasonPipe() {
    int ends[2];
    if (openPipe(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    // F_DUPFD leaves the copy without close-on-exec: the one descriptor
    // the interpreter inherits from here.
    childEnd = ::fcntl(ends[1], F_DUPFD, 3);
    ::close(ends[1]);
    if (childEnd < 0) {
      ::close(ends[0]);
      return;
    }
    readEnd = ends[0];
  }
  ReasonPipe(const ReasonPipe&) = delete;
  ReasonPipe& operator=(const ReasonPipe&) = delete;
  ~ReasonPipe() {
    closeChildEnd();
    if (readEnd >= 0) ::close(readEnd);
  }
  void closeChildEnd() {
    if (childEnd >= 0) ::close(childEnd);
    childEnd = -1;
  }
  /// What the interpreter wrote before it ended, its first line at most; a
  /// grandchild that still holds the pipe is not waited for.
  std::string reason() const {
    std::string text;
    char buffer[kMaxReasonBytes];
    ssize_t got;
    while (readEnd >= 0 && text.size() < kMaxReasonBytes &&
           ((got = ::read(readEnd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)))
      if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
    text = text.substr(0, std::min<std::size_t>(text.find('\n'), kMaxReasonBytes));
    return text;
  }
};

/// The environment for the interpreter: the program's own, with the reason
/// descriptor's number in place of any value it inherited.
std::vector<char*> childEnvironment(std::string& reasonEntry) {
  const std::string prefix = std::string(kReasonDescriptorVariable) + "=";
  std::vector<char*> entries;
  for (char** entry = environ; entry && *entry; ++entry)
    if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) entries.push_back(*entry);
  if (!reasonEntry.empty()) entries.push_back(reasonEntry.data());
  entries.push_back(nullptr);
  return entries;
}

/// How an interpreter that gave no reason ended.
std::string endOf(int status) {
  if (WIFEXITED(status))
    return "the interpreter ended with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return "the interpreter was ended by signal " + std::to_string(WTERMSIG(status));
  return "the interpreter failed";
}

}  // namespace

std::string programFile(const char* argv0) { return ownFile(argv0 != nullptr ? argv0 : "kelvoma"); }

pid_t waitForChild(pid_t child, int* status) {
  int ignored = 0;
  pid_t done;
  do done = ::waitpid(child, status ? status : &ignored, 0);
  while (done < 0 && errno == EINTR);
  return done;
}

std::vector<std::string> PosixProcesses::environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
  return entries;
}

std::string PosixProcesses::bundledInterpreterPath() {
  return parentDirectory(ownFile(programPath_)) + "/" + kInterpreterName;
}

std::optional<StartJudgement> PosixProcesses::judgeStart(const std::string& path) {
  return platform::judgeStart(path);
}

RunResult PosixProcesses::runAndWait(const std::string& path,
                                     const std::vector<std::string>& arguments) {
  // While the child runs the program ignores the interrupt and quit keys;
  // the child gets what the program found in place before.
  struct sigaction ignore {
  }, foundInterrupt{}, foundQuit{}, foundStop{}, foundChild{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &foundInterrupt);
  sigaction(SIGQUIT, &ignore, &foundQuit);
  // In a process group kelvoma made itself no shell resumes a stopped job:
  // the suspend key then stops neither kelvoma nor the interpreter, which
  // inherits the ignored signal.
  const bool ownGroup = foregroundGroupIsOwn();
  if (ownGroup) sigaction(SIGTSTP, &ignore, &foundStop);
  // The child's status is wanted: a SIGCHLD ignored by the caller would
  // have the system reap the child unseen.
  struct sigaction childDefault {};
  childDefault.sa_handler = SIG_DFL;
  sigemptyset(&childDefault.sa_mask);
  sigaction(SIGCHLD, &childDefault, &foundChild);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigemptyset(&none);
  if (foundInterrupt.sa_handler != SIG_IGN) sigaddset(&defaults, SIGINT);
  if (foundQuit.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);  // ignored here only for the printer pipe
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> words{path};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = argumentVector(words);
  // SIGTERM and SIGHUP are held off until the end guard knows the child,
  // so that neither can end kelvoma with the child left running.
  sigset_t ends, previous;
  sigemptyset(&ends);
  sigaddset(&ends, SIGTERM);
  sigaddset(&ends, SIGHUP);
  sigprocmask(SIG_BLOCK, &ends, &previous);
  ReasonPipe reasonPipe;
  std::string reasonEntry;
  if (reasonPipe.childEnd >= 0)
    reasonEntry =
        std::string(kReasonDescriptorVariable) + "=" + std::to_string(reasonPipe.childEnd);
  std::vector<char*> environment = childEnvironment(reasonEntry);
  SettingsAcrossInterpreter settings;
  pid_t child = -1;
  int failure =
      ::posix_spawn(&child, path.c_str(), nullptr, &attributes, argv.data(), environment.data());
  posix_spawnattr_destroy(&attributes);
  reasonPipe.closeChildEnd();
  RunResult result;
  if (failure == 0) {
    endGuardChildRunning(child);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    // The child's end is awaited without reaping it, and the end guard
    // forgets it before it is reaped: a signal never reaches a process
    // that was given the child's number afterwards.
    siginfo_t ended{};
    while (::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
    }
    sigprocmask(SIG_BLOCK, &ends, nullptr);
    endGuardChildRunning(-1);
    int status = 0;
    const bool waited = waitForChild(child, &status) == child;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    result.failed = !waited || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    if (result.failed) {
      result.reason = reasonPipe.reason();
      if (result.reason.empty()) result.reason = waited ? endOf(status) : "the interpreter failed";
    }
    if (waited && WIFSIGNALED(status)) settings.interpreterKilled();
  } else {
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    result.startError = startErrorNumber(failure);
  }

  sigaction(SIGCHLD, &foundChild, nullptr);
  if (ownGroup) sigaction(SIGTSTP, &foundStop, nullptr);
  sigaction(SIGINT, &foundInterrupt, nullptr);
  sigaction(SIGQUIT, &foundQuit, nullptr);
  return result;
}

}  // namespace kelvoma::platform
