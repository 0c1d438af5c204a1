// kelvoma-command: the small command interpreter that kelvoma runs to copy the
// chosen screen file. "kelvoma-command /C LINE" runs one command line; with no
// argument it reads command lines from standard input.
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <string_view>

#include "command/command_line.h"
#include "command/interpreter.h"

int main(int argc, char** argv) {
  // A FIFO whose reader has gone, or a file grown past the size limit of the
  // process, then fails the write instead of ending the program halfway, so
  // that the copy is reported and its new file removed.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);

  if (argc == 1) {
    return kelvoma::command::runSession(std::cin, std::cout, isatty(STDIN_FILENO) == 1);
  }
  if (!kelvoma::command::isRunSwitch(argv[1])) {
    const bool asked = std::string_view(argv[1]) == "--help";  // usage asked for: not a failure
    (asked ? std::cout : std::cerr) << "Usage: kelvoma-command [/C command]\n";
    return asked ? 0 : 1;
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
