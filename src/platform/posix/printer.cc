#include "platform/posix/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/errno_table.h"
#include "platform/posix/pipe_ends.h"
#include "platform/posix/processes.h"
#include "platform/posix/terminal.h"

// Not every C library declares it in <unistd.h>.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace kelvoma::platform {
namespace {

/// The most of the spooler's words that is kept.
constexpr std::size_t kMaxWords = 4096;
/// How often the end of the job is looked for while the spooler's words
/// are read.
constexpr int kSpoolerLookMs = 20;

}  // namespace

ErrorNumber PosixPrinter::write(std::string_view bytes) {
  if (pipeFd_ < 0) {
    int ends[2];
    if (openPipe(ends, O_CLOEXEC) != 0) return printerErrorNumber(errno);
    // Its errors are kept, to be told once the terminal is put back.
    int words[2];
    if (openPipe(words, O_CLOEXEC) != 0) {
      ::close(ends[0]);
      ::close(ends[1]);
      return printerErrorNumber(errno);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
    // The spooler's own words ("request id is ...") would land on the screen.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, words[1], 2);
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
    ::close(words[1]);
    if (failure != 0) {
      ::close(ends[1]);
      ::close(words[0]);
      spooler_ = -1;
      return printerErrorNumber(failure);
    }
    pipeFd_ = ends[1];
    wordsFd_ = words[0];
    // Read without waiting once the spooler has ended (close()).
    ::fcntl(wordsFd_, F_SETFL, ::fcntl(wordsFd_, F_GETFL) | O_NONBLOCK);
  }
  if (spoolerLeft_) return 0;
  std::string text;
  appendPrinterText(text, bytes, glyphs_);
  if (!writeAll(pipeFd_, text)) {
    // A spooler that left before it took the whole job (lp that finds no
    // scheduler) gives its verdict when it is waited for, at close(): this
    // write fails at once or only once the pipe is full as the timing falls,
    // and what the run shows must not hang on that.
    if (errno != EPIPE) return printerErrorNumber(errno);
    spoolerLeft_ = true;
  }
  return 0;
}

// lp gives its verdict when the job is handed over: no default destination,
// no scheduler, a queue that does not accept jobs all end it with a status
// other than 0, and the echo then was never printed.
ErrorNumber PosixPrinter::close() {
  if (pipeFd_ >= 0) ::close(pipeFd_);
  pipeFd_ = -1;
  // Its words are read while it runs, so that a spooler with much to say
  // never waits on a full pipe, and only until it has ended: a program it
  // left running with the pipe open holds nothing up. Only the start of
  // them is kept.
  std::string words;
  auto readWords = [&] {
    char buffer[1024];
    ssize_t got;
    while ((got = ::read(wordsFd_, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
      if (got > 0 && words.size() < kMaxWords) words.append(buffer, static_cast<std::size_t>(got));
    return got == 0;  // its end: every writer has closed it
  };
  ErrorNumber error = 0;
  if (spooler_ > 0) {
    int status = 0;
    pid_t ended = 0;
    bool wordsEnded = wordsFd_ < 0;
    while (ended == 0) {
      if (!wordsEnded) {
        pollfd ready{wordsFd_, POLLIN, 0};
        if (::poll(&ready, 1, kSpoolerLookMs) > 0) wordsEnded = readWords();
      }
      do ended = ::waitpid(spooler_, &status, wordsEnded ? 0 : WNOHANG);
      while (ended < 0 && errno == EINTR);
    }
    if (!wordsEnded) readWords();  // what it wrote last
    if (ended != spooler_ || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || spoolerLeft_)
      error = kDeviceIoError;
  }
  if (wordsFd_ >= 0) ::close(wordsFd_);
  wordsFd_ = -1;
  spooler_ = -1;
  spoolerLeft_ = false;
  if (error != 0) refusal_ = words.substr(0, kMaxWords);
  return error;
}

}  // namespace kelvoma::platform
