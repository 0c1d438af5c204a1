#include "command/command_line.h"

#include <iterator>

namespace kelvoma::command {

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t'; }

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

std::vector<std::string> splitWords(std::string_view line) {
  std::vector<std::string> words;
  std::size_t position = 0;
  while (position < line.size()) {
    while (position < line.size() && isSeparator(line[position])) ++position;
    std::size_t start = position;
    while (position < line.size() && !isSeparator(line[position])) ++position;
    if (position > start) words.emplace_back(line.substr(start, position - start));
  }
  return words;
}

CommandLine parseCommandLine(std::string_view line) {
  std::vector<std::string> words = splitWords(line);
  CommandLine command;
  if (words.empty()) return command;
  if (equalsIgnoringCase(words.front(), "copy")) {
    command.verb = Verb::copy;
  } else if (equalsIgnoringCase(words.front(), "exit")) {
    command.verb = Verb::exit;
  } else {
    command.verb = Verb::unknown;
  }
  command.arguments.assign(std::make_move_iterator(words.begin() + 1),
                           std::make_move_iterator(words.end()));
  return command;
}

bool isRunSwitch(std::string_view word) { return equalsIgnoringCase(word, "/C"); }

}  // namespace kelvoma::command
