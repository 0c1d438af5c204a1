// Any bytes as a command line of kelvoma-command: the words are the runs of
// bytes between blanks and tabs, none empty, together exactly the line's
// other bytes; the command word decides the verb in any case, the rest are
// the arguments; and the words joined by single blanks split into the same
// words again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "command/command_line.h"

namespace {

using namespace kelvoma::command;

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words = splitWords(line);

  std::string others;
  for (char c : line)
    if (c != ' ' && c != '\t') others.push_back(c);
  std::string joined;
  std::string spaced;
  for (const std::string& word : words) {
    check(!word.empty(), "no word is empty");
    check(word.find_first_of(" \t") == std::string::npos, "no word holds a blank or a tab");
    joined += word;
    if (!spaced.empty()) spaced += ' ';
    spaced += word;
  }
  check(joined == others, "the words are the line's bytes less blanks and tabs");
  check(splitWords(spaced) == words, "words joined by blanks split into the same words");

  CommandLine command = parseCommandLine(line);
  if (words.empty()) {
    check(command.verb == Verb::none && command.arguments.empty(), "a blank line is no command");
  } else {
    Verb expected = equalsIgnoringCase(words[0], "copy")   ? Verb::copy
                    : equalsIgnoringCase(words[0], "exit") ? Verb::exit
                                                           : Verb::unknown;
    check(command.verb == expected, "the command word decides the verb");
    check(command.arguments == std::vector<std::string>(words.begin() + 1, words.end()),
          "the arguments are the words after the command word");
  }
  check(equalsIgnoringCase(line, line), "a text equals itself");
  if (!words.empty()) {
    check(isRunSwitch(words[0]) == equalsIgnoringCase(words[0], "/c"), "/C in either case");
    check(equalsIgnoringCase(words[0], spaced.substr(0, words[0].size())),
          "case folding is symmetric with itself");
  }
  return 0;
}
