// kelvoma-command: the small command interpreter that kelvoma runs to copy the
// chosen screen file. "kelvoma-command /C LINE" runs one command line; with no
// argument it reads command lines from standard input.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "command/command_line.h"
#include "command/interpreter.h"
#include "common/interpreter_reason.h"

#ifndef KELVOMA_VERSION
#error "KELVOMA_VERSION is set by the build"
#endif

namespace {

constexpr const char* kUsage = "Usage: kelvoma-command [/C command]\n";
constexpr const char* kHelp =
    "Carry out a command line as kelvoma hands it over: the copy of the chosen\n"
    "screen file, with DOS names, switches and messages. With no argument,\n"
    "command lines are read from standard input until its end or 'exit'.\n"
    "\n"
    "  /C LINE            run the command LINE and exit\n"
    "  -h, --help, /?     show this text and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 the command failed.\n"
    "See kelvoma-command(1).\n";

/// The descriptor on which kelvoma asked for the reason of a failed command
/// (common/interpreter_reason.h), or -1. The variable is dropped and the
/// descriptor closed on exec, so that no program this one starts (the print
/// spooler) holds it or writes there.
int takeReasonDescriptor() {
  const char* value = std::getenv(kelvoma::kReasonDescriptorVariable);
  if (value == nullptr) return -1;
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(value, &end, 10);
  const bool valid = end != value && *end == '\0' && errno == 0 && number > 2 && number < 1L << 20;
  unsetenv(kelvoma::kReasonDescriptorVariable);
  if (!valid) return -1;
  const int descriptor = static_cast<int>(number);
  // Only a pipe is written: a name left in the environment by someone else
  // may be the number of any descriptor this process holds, a file among
  // them, and a copy writes no file but the one its command names.
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !S_ISFIFO(status.st_mode)) return -1;
  const int flags = fcntl(descriptor, F_GETFD);
  if (flags < 0 || fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC) != 0) return -1;
  return descriptor;
}

/// The message goes to kelvoma as one line, whatever standard output is:
/// one short write to a pipe that kelvoma reads once the command is done.
void tellReason(int descriptor, const std::string& message) {
  if (descriptor < 0) return;
  const std::string line = message.substr(0, kelvoma::kMaxReasonBytes - 1) + '\n';
  ssize_t written;
  do written = ::write(descriptor, line.data(), line.size());
  while (written < 0 && errno == EINTR);
}

}  // namespace

int main(int argc, char** argv) {
  // A FIFO whose reader has gone, or a file grown past the size limit of the
  // process, then fails the write instead of ending the program halfway, so
  // that the copy is reported and its new file removed.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);

  // Names are matched in the locale's character set (code page 437 names in
  // a UTF-8 one).
  std::setlocale(LC_CTYPE, "");
  const int reasonDescriptor = takeReasonDescriptor();

  if (argc == 1) {
    return kelvoma::command::runSession(std::cin, std::cout, isatty(STDIN_FILENO) == 1);
  }
  const std::string_view first = argv[1];
  if (first == "-h" || first == "--help" || first == "/?") {
    std::cout << kUsage << kHelp << std::flush;
    return std::cout ? 0 : 1;
  }
  if (first == "-V" || first == "--version") {
    std::cout << "kelvoma-command " KELVOMA_VERSION "\n" << std::flush;
    return std::cout ? 0 : 1;
  }
  if (!kelvoma::command::isRunSwitch(first)) {
    std::cerr << kUsage << "Try 'kelvoma-command --help'.\n";
    return 1;
  }
  // kelvoma hands the whole line as one argument; words given separately
  // from a shell are joined with blanks, and a later one that holds a blank
  // or a tab (but no quote) is quoted, so that it stays one word.
  std::string line;
  for (int i = 2; i < argc; ++i) {
    std::string_view word = argv[i];
    if (i > 2) line += ' ';
    const bool quote = i > 2 && word.find_first_of(" \t") != std::string_view::npos &&
                       word.find('"') == std::string_view::npos;
    if (quote) line += '"';
    line += word;
    if (quote) line += '"';
  }
  const kelvoma::command::LineResult result = kelvoma::command::runLine(line, std::cout);
  if (result.status != 0) tellReason(reasonDescriptor, result.message);
  return result.status;
}
