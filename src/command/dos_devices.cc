#include "command/dos_devices.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "command/command_line.h"
#include "command/drive_letters.h"

// Not every C library declares it in <unistd.h>.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace kelvoma::command {

DosDevice dosDeviceNamed(std::string_view written) {
  std::string_view name = splitDrive(written).rest;
  const std::size_t separator = name.find_last_of("/\\");
  if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
  // "NUL:" as DOS wrote it, and any extension.
  if (!name.empty() && name.back() == ':') name.remove_suffix(1);
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (equalsIgnoringCase(name, "NUL")) return DosDevice::nul;
  if (equalsIgnoringCase(name, "CON")) return DosDevice::console;
  if (equalsIgnoringCase(name, "PRN")) return DosDevice::printer;
  if (equalsIgnoringCase(name, "AUX")) return DosDevice::serial;
  if (name.size() == 4 && name[3] >= '1' && name[3] <= '4') {
    if (equalsIgnoringCase(name.substr(0, 3), "COM")) return DosDevice::serial;
    if (equalsIgnoringCase(name.substr(0, 3), "LPT") && name[3] <= '3') return DosDevice::printer;
  }
  return DosDevice::none;
}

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

int startSpooler(int& spooler) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // The copy says itself when the spooler refuses: "Not ready writing device".
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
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

bool spoolerTookJob(int spooler) {
  int status = 0;
  pid_t done;
  do done = waitpid(spooler, &status, 0);
  while (done < 0 && errno == EINTR);
  return done == spooler && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kelvoma::command
