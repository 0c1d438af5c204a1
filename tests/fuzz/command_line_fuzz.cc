// Any bytes as a command line of kelvoma-command: the words are the runs of
// bytes between blanks and tabs outside double quotes, together exactly the
// line's other bytes less the quotes, a blank or tab only where it was
// quoted; the command word decides the verb in any case, the rest are the
// arguments; the words, each quoted and joined by single blanks, split into
// the same words again; and the copy's words give its sources or a fault.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "command/command_line.h"
#include "command/copy_arguments.h"
#include "fuzz_input.h"

namespace {

using namespace kelvoma::command;

using kelvoma::fuzz::check;

/// The line's bytes less its quotes and the blanks and tabs outside them.
KELVOMA_ORACLE std::string othersOf(std::string_view line) {
  std::string others;
  bool inQuotes = false;
  for (char c : line) {
    if (c == '"') {
      inQuotes = !inQuotes;
    } else if (inQuotes || (c != ' ' && c != '\t')) {
      others.push_back(c);
    }
  }
  return others;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  std::vector<Word> split = splitWords(line);
  std::vector<std::string> words = textsOf(split);

  const std::string others = othersOf(line);
  std::string joined;
  std::string spaced;
  for (const Word& word : split) {
    check(word.quoted.size() == word.text.size(), "one quote mark per byte");
    check(word.text.find('"') == std::string::npos, "no word holds a quote");
    for (std::size_t i = 0; i < word.text.size(); ++i) {
      check(word.quoted[i] || (word.text[i] != ' ' && word.text[i] != '\t'),
            "a blank or a tab in a word stood between quotes");
    }
    joined += word.text;
    if (!spaced.empty()) spaced += ' ';
    spaced += '"' + word.text + '"';
  }
  check(joined == others, "the words are the line's bytes less quotes and separators");
  check(textsOf(splitWords(spaced)) == words, "quoted words joined by blanks split the same");

  CommandLine command = parseCommandLine(line);
  if (words.empty()) {
    check(command.verb == Verb::none && command.arguments.empty(), "a blank line is no command");
  } else {
    Verb expected = equalsIgnoringCase(words[0], "copy")   ? Verb::copy
                    : equalsIgnoringCase(words[0], "exit") ? Verb::exit
                                                           : Verb::unknown;
    check(command.verb == expected, "the command word decides the verb");
    check(textsOf(command.arguments) == std::vector<std::string>(words.begin() + 1, words.end()),
          "the arguments are the words after the command word");
  }
  // The copy's words give sources or a fault, never both.
  CopyArguments copy = parseCopyArguments(command.arguments);
  check((copy.error == CopyArgumentsError::none) != copy.sources.empty(),
        "sources exactly when there is no fault");
  check(copy.join == (copy.sources.size() > 1), "a join has several parts");
  check(copy.error != CopyArgumentsError::invalidSwitch || copy.word.starts_with("/"),
        "an invalid switch is told as written");
  check(equalsIgnoringCase(line, line), "a text equals itself");
  if (!words.empty()) {
    check(isRunSwitch(words[0]) == equalsIgnoringCase(words[0], "/c"), "/C in either case");
    check(equalsIgnoringCase(words[0], spaced.substr(1, words[0].size())),
          "case folding is symmetric with itself");
  }
  return 0;
}
