// Starting other programs: the command interpreter, run and waited for as
// system(3) would (the interrupt and quit keys reach only the child), and the
// print spooler that receives the print echo on a pipe.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix_errors.h"
#include "platform/posix_platform.h"

extern char** environ;

namespace kelvoma::platform {
namespace {

constexpr const char* kInterpreterName = "kelvoma-command";

std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

/// The running program's own file: /proc/self/exe where there is one, else
/// argv[0] resolved against the current directory or PATH.
std::string ownExecutable(const std::string& argv0) {
  char buffer[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length > 0) return std::string(buffer, static_cast<std::size_t>(length));
  if (argv0.find('/') != std::string::npos) return argv0;
  const char* path = std::getenv("PATH");
  std::string directories = path ? path : "";
  std::size_t start = 0;
  while (start <= directories.size()) {
    std::size_t colon = directories.find(':', start);
    std::string directory = directories.substr(start, colon - start);
    std::string candidate = (directory.empty() ? std::string(".") : directory) + "/" + argv0;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return argv0;
}

std::vector<char*> argumentVector(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

pid_t waitFor(pid_t child) {
  int status = 0;
  pid_t done;
  do done = ::waitpid(child, &status, 0);
  while (done < 0 && errno == EINTR);
  return done;
}

}  // namespace

std::vector<std::string> PosixProcesses::environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
  return entries;
}

std::string PosixProcesses::bundledInterpreterPath() {
  return directoryOf(ownExecutable(programPath_)) + "/" + kInterpreterName;
}

ErrorNumber PosixProcesses::runAndWait(const std::string& path,
                                       const std::vector<std::string>& arguments) {
  // While the child runs the program ignores the interrupt and quit keys;
  // the child gets what the program found in place before.
  struct sigaction ignore {
  }, foundInterrupt{}, foundQuit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &foundInterrupt);
  sigaction(SIGQUIT, &ignore, &foundQuit);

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
  pid_t child = -1;
  int failure = ::posix_spawn(&child, path.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (failure == 0) waitFor(child);

  sigaction(SIGINT, &foundInterrupt, nullptr);
  sigaction(SIGQUIT, &foundQuit, nullptr);
  return failure == 0 ? 0 : startErrorNumber(failure);
}

ErrorNumber PosixPrinter::write(std::string_view bytes) {
  if (pipeFd_ < 0) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return printerErrorNumber(errno);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
    // The spooler's own words ("request id is ...") would land on the screen.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A process group of its own: the interrupt, suspend and quit keys are
    // kelvoma's requests and must not end or stop the print job.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigemptyset(&none);
    sigaddset(&defaults, SIGPIPE);  // ignored here only for this pipe
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    char name[] = "lp";
    char* argv[] = {name, nullptr};
    int failure = ::posix_spawnp(&spooler_, "lp", &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[0]);
    if (failure != 0) {
      ::close(ends[1]);
      spooler_ = -1;
      return printerErrorNumber(failure);
    }
    pipeFd_ = ends[1];
  }
  std::string text;
  appendPrinterText(text, bytes, glyphs_);
  for (std::string_view rest = text; !rest.empty();) {
    ssize_t put = ::write(pipeFd_, rest.data(), rest.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return printerErrorNumber(errno);
    }
    rest.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

void PosixPrinter::close() {
  if (pipeFd_ >= 0) ::close(pipeFd_);
  pipeFd_ = -1;
  if (spooler_ > 0) waitFor(spooler_);
  spooler_ = -1;
}

}  // namespace kelvoma::platform
