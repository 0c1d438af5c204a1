// kelvoma-command: the small command interpreter that kelvoma runs to copy the
// chosen screen file. "kelvoma-command /C LINE" runs one command line; with no
// argument it reads command lines from standard input.
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <iostream>
#include <string>
#include <string_view>

#include "command/command_line.h"
#include "command/interpreter.h"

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
  return kelvoma::command::runLine(line, std::cout).status;
}
