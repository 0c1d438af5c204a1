#include "command/print_spooler.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "command/close_on_exec_pipe.h"

// Not every C library declares it in <unistd.h>.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace kelvoma::command {

namespace {

/// Starts the spooler with its input from a pipe and its own output thrown
/// away; the pipe's write end, or -1 with errno set.
int startSpooler(pid_t& spooler) {
  int ends[2];
  if (makeCloseOnExecPipe(ends) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // The copy says itself when the spooler refuses: "Not ready writing device".
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The spooler stays in the interpreter's process group: a key that ends
  // the copy (the interrupt, the quit key) ends its job too, so that a copy
  // cut short is never printed in part.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  char name[] = "lp";
  char* argv[] = {name, nullptr};
  pid_t child = -1;
  const int failure = posix_spawnp(&child, "lp", &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[0]);
  if (failure != 0) {
    close(ends[1]);
    errno = failure;
    return -1;
  }
  spooler = child;
  return ends[1];
}

/// Waits for the spooler, after its pipe was closed; true when it took the
/// job (ended with status 0).
bool spoolerTookJob(pid_t spooler) {
  int status = 0;
  pid_t done;
  do done = waitpid(spooler, &status, 0);
  while (done < 0 && errno == EINTR);
  return done == spooler && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool spoolerFound() {
  const char* path = std::getenv("PATH");
  std::string_view directories = path != nullptr ? path : "/bin:/usr/bin";
  for (;;) {
    const std::size_t colon = directories.find(':');
    std::string directory(directories.substr(0, colon));
    const std::string candidate = (directory.empty() ? std::string(".") : directory) + "/lp";
    if (access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    directories.remove_prefix(colon + 1);
  }
}

bool PrintJob::start() {
  pid_t spooler = -1;
  input_ = Descriptor(startSpooler(spooler));
  if (!input_.valid()) return false;
  spooler_ = spooler;
  return true;
}

bool PrintJob::finish() {
  const bool closed = input_.closeChecked();
  const bool taken = spoolerTookJob(spooler_);
  spooler_ = -1;
  return closed && taken;
}

void PrintJob::cancel() {
  if (spooler_ < 0) return;
  kill(spooler_, SIGTERM);
  input_.reset();
  spoolerTookJob(spooler_);
  spooler_ = -1;
}

}  // namespace kelvoma::command
