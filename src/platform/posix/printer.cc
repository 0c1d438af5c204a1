#include "platform/posix/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/errno_table.h"
#include "platform/posix/processes.h"

// Not every C library declares it in <unistd.h>.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace kelvoma::platform {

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
  if (spooler_ > 0) waitForChild(spooler_);
  spooler_ = -1;
}

}  // namespace kelvoma::platform
