#include "platform/posix/start_judgement.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/coverage_counters.h"
#include "platform/posix/errno_table.h"
#include "platform/posix/own_file.h"
#include "platform/posix/traced_child.h"

// Not every C library declares it in <unistd.h>.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace kelvoma::platform {
namespace {

/// What the traced child reports when it could not ask to be traced.
constexpr int kNoTrace = -1;

/// How many #! scripts may stand in a row before a program, as Linux
/// allows: a sixth fails with ELOOP.
constexpr int kMostScriptLevels = 5;

/// The bytes of a program's start that execve reads for its header.
constexpr std::size_t kHeaderBytes = 256;

/// The first bytes of `path`, or none when it cannot be read.
std::optional<std::string> headerOf(const std::string& path) {
  if (path.empty()) return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  std::optional<std::string> header;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    std::array<char, kHeaderBytes> bytes{};
    ssize_t got;
    do got = ::read(fd, bytes.data(), bytes.size());
    while (got < 0 && errno == EINTR);
    if (got >= 0) header = std::string(bytes.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  return header;
}

bool isElf(const std::string& header) {
  return header.starts_with(
      "\x7f"
      "ELF");
}

bool isMachO(const std::string& header) {
  static const char* const kMagics[] = {"\xfe\xed\xfa\xce", "\xce\xfa\xed\xfe", "\xfe\xed\xfa\xcf",
                                        "\xcf\xfa\xed\xfe", "\xca\xfe\xba\xbe"};
  for (const char* magic : kMagics)
    if (header.starts_with(std::string_view(magic, 4))) return true;
  return false;
}

/// The interpreter a #! line names, as execve reads it: after "#!" and any
/// blanks, up to a blank, a line end or a NUL. Empty when it names none.
std::optional<std::string> scriptInterpreterOf(const std::string& header) {
  if (!header.starts_with("#!")) return std::nullopt;
  std::size_t start = 2;
  while (start < header.size() && (header[start] == ' ' || header[start] == '\t')) ++start;
  std::size_t end = start;
  while (end < header.size() && header[end] != ' ' && header[end] != '\t' && header[end] != '\n' &&
         header[end] != '\0')
    ++end;
  return header.substr(start, end - start);
}

/// Whether an ELF header is of this machine's kind: its class, byte order
/// and machine as the program's own file has them, where that can be read.
bool elfOfThisMachine(const std::string& header) {
  const std::optional<std::string> own = headerOf(ownFileToOpen());
  if (!own || !isElf(*own) || own->size() < 20 || header.size() < 20) return true;
  return header[4] == (*own)[4] && header[5] == (*own)[5] && header[18] == (*own)[18] &&
         header[19] == (*own)[19];
}

int execErrorByRules(const std::string& path, int level) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return errno;
  if (!S_ISREG(status.st_mode)) return EACCES;
  if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) return errno;
  const std::optional<std::string> header = headerOf(path);
  if (!header) return 0;  // executable but unreadable: only the system can tell
  if (isElf(*header)) return elfOfThisMachine(*header) ? 0 : ENOEXEC;
  if (isMachO(*header)) return 0;
  const std::optional<std::string> interpreter = scriptInterpreterOf(*header);
  if (!interpreter || interpreter->empty()) return ENOEXEC;
  if (level >= kMostScriptLevels) return ELOOP;
  return execErrorByRules(*interpreter, level + 1);
}

using Why = StartJudgement::Why;

/// Why a file that is not there, or cannot be reached, does not start.
Why whyUnreached(int statErrno) {
  switch (statErrno) {
    case ENOENT:
      return Why::missing;
    case EACCES:
      return Why::pathNotSearchable;
    case ENOTDIR:
      return Why::pathNotDirectory;
    case ELOOP:
      return Why::tooManyLinks;
    default:
      return Why::refused;
  }
}

bool executableFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

/// Why a script does not start, by its #! line's interpreter.
Why whyScript(const std::string& interpreter, int errnum) {
  if (interpreter.empty()) return Why::scriptLineUnreadable;
  struct stat status {};
  if (::stat(interpreter.c_str(), &status) != 0)
    return errno == ENOENT ? Why::scriptInterpreterMissing : Why::scriptInterpreterNotStarted;
  if (!executableFile(interpreter)) return Why::scriptInterpreterNotExecutable;
  return errnum == ELOOP ? Why::tooManyLinks : Why::scriptInterpreterNotStarted;
}

Why whyExisting(const std::string& path, int errnum, std::string& about) {
  switch (errnum) {
    case ETXTBSY:
      return Why::busy;
    case ENOMEM:
    case E2BIG:
    case EAGAIN:
      return Why::noMemory;
    default:
      break;
  }
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) return Why::notRegularFile;
  if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) return Why::notExecutable;
  const std::optional<std::string> header = headerOf(path);
  if (header) {
    if (const std::optional<std::string> interpreter = scriptInterpreterOf(*header)) {
      about = *interpreter;
      if (errnum == ENOENT || errnum == EACCES || errnum == ENOEXEC || errnum == ELOOP)
        return whyScript(*interpreter, errnum);
    }
  }
  switch (errnum) {
    case ENOENT:
      return Why::neededFileMissing;
    case ENOEXEC:
      return header && (isElf(*header) || isMachO(*header)) ? Why::otherProgramForm : Why::noHeader;
    case ELOOP:
      return Why::tooManyLinks;
    case EACCES:
    case EPERM:
      return Why::notRunHere;
    default:
      return Why::refused;
  }
}

/// Sets SIGCHLD to its default while it lives: a caller that ignores it
/// would have the system reap the child unseen.
class ChildSignalDefault {
 public:
  ChildSignalDefault() {
    struct sigaction childDefault {};
    childDefault.sa_handler = SIG_DFL;
    sigemptyset(&childDefault.sa_mask);
    sigaction(SIGCHLD, &childDefault, &found_);
  }
  ~ChildSignalDefault() { sigaction(SIGCHLD, &found_, nullptr); }
  ChildSignalDefault(const ChildSignalDefault&) = delete;
  ChildSignalDefault& operator=(const ChildSignalDefault&) = delete;

 private:
  struct sigaction found_ {};
};

pid_t waitFor(pid_t child, int& status) {
  pid_t done;
  do done = ::waitpid(child, &status, 0);
  while (done < 0 && errno == EINTR);
  return done;
}

/// In the child of `parent`: asks to be traced and executes `path` with
/// nothing to read or write; reports the error through `report` when the
/// execve fails.
[[noreturn]] void traceAndExecute(pid_t parent, const char* path, char* const* argv, int report) {
  int error = kNoTrace;
  if (becomeTracedChildOf(parent) == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
      writeCoverageCounters();
      ::execve(path, argv, environ);
      error = errno;
    }
  }
  ssize_t ignored = ::write(report, &error, sizeof error);
  (void)ignored;
  writeCoverageCounters();
  ::_exit(127);
}

}  // namespace

std::optional<int> tracedExecError(const std::string& path) {
  std::string program = path;
  std::vector<char*> argv{program.data(), nullptr};
  int ends[2];
  if (::pipe(ends) != 0) return std::nullopt;
  // A write end the execve left open would keep the read below waiting on
  // a child stopped for good.
  for (int end : ends) {
    if (::fcntl(end, F_SETFD, FD_CLOEXEC) != 0) {
      ::close(ends[0]);
      ::close(ends[1]);
      return std::nullopt;
    }
  }
  ChildSignalDefault childSignal;
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return std::nullopt;
  }
  if (child == 0) {
    startCoverageCountersOfChild();
    ::close(ends[0]);
    traceAndExecute(parent, program.c_str(), argv.data(), ends[1]);
  }
  ::close(ends[1]);
  // The pipe ends when the child's execve succeeds (the descriptor closes
  // on it) or when the child reports why it failed.
  int reported = 0;
  ssize_t got;
  do got = ::read(ends[0], &reported, sizeof reported);
  while (got < 0 && errno == EINTR);
  ::close(ends[0]);
  int status = 0;
  const bool waited = waitFor(child, status) == child;
  const bool stopped = waited && WIFSTOPPED(status);
  if (stopped) {
    // Stopped by the system before the program's first instruction. Should
    // the kill fail, the child is not waited for, which would be for ever;
    // on Linux it dies with kelvoma (PR_SET_PDEATHSIG, above).
    if (::kill(child, SIGKILL) == 0) waitFor(child, status);
  }
  if (got == static_cast<ssize_t>(sizeof reported))
    return reported == kNoTrace ? std::nullopt : std::optional<int>(reported);
  if (got == 0 && stopped) return 0;
  return std::nullopt;
}

int execErrorByRules(const std::string& path) { return execErrorByRules(path, 0); }

StartJudgement judgementOf(const std::string& path, int errnum) {
  StartJudgement judgement;
  if (errnum == 0) return judgement;
  judgement.error = startErrorNumber(errnum);
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0)
    judgement.why = whyUnreached(errno);
  else
    judgement.why = whyExisting(path, errnum, judgement.about);
  if (judgement.why != Why::scriptInterpreterMissing &&
      judgement.why != Why::scriptInterpreterNotExecutable &&
      judgement.why != Why::scriptInterpreterNotStarted)
    judgement.about.clear();
  return judgement;
}

StartJudgement judgeStart(const std::string& path) {
  const std::optional<int> traced = tracedExecError(path);
  return judgementOf(path, traced ? *traced : execErrorByRules(path));
}

}  // namespace kelvoma::platform
