/*
 * Turns a line into a verb and its argument words: parseCommandLine has splitWords cut the line,
 * matches the first word and moves the rest into the result. Each word keeps its offsets in the
 * line and a quoted flag per byte, so later steps can still tell a quoted byte from a bare one.
 */
#include "command/command_line.h"

#include <algorithm>
#include <iterator>

namespace kelvoma::command {

namespace {

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool Word::anyQuoted() const {
  return std::find(quoted.begin(), quoted.end(), true) != quoted.end();
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

std::vector<Word> splitWords(std::string_view line) {
  std::vector<Word> words;
  Word word;
  bool inWord = false;  // a word has begun, possibly with an empty pair of quotes
  bool inQuotes = false;
  for (std::size_t at = 0; at < line.size(); ++at) {
    const char c = line[at];
    // Follows the scan until a word begins, so a leading quote counts: in `copy "a b"` the second
    // word has start 5 and end 10.
    if (!inWord) word.start = at;
    if (c == '"') {
      inQuotes = !inQuotes;
      inWord = true;
      word.end = at + 1;
    } else if (!inQuotes && isBlankOrTab(c)) {
      if (inWord) words.push_back(std::move(word));
      // A moved-from word has unspecified contents, so the next one starts from a fresh object.
      word = Word();
      inWord = false;
    } else {
      word.text += c;
      // Grows in step with `text`, since quotedAt indexes it by text position.
      word.quoted.push_back(inQuotes);
      inWord = true;
      word.end = at + 1;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

std::vector<std::string> textsOf(const std::vector<Word>& words) {
  std::vector<std::string> texts;
  texts.reserve(words.size());
  for (const Word& word : words) texts.push_back(word.text);
  return texts;
}

CommandLine parseCommandLine(std::string_view line) {
  std::vector<Word> words = splitWords(line);
  CommandLine command;
  if (words.empty()) return command;
  if (equalsIgnoringCase(words.front().text, "copy")) {
    command.verb = Verb::copy;
  } else if (equalsIgnoringCase(words.front().text, "exit")) {
    command.verb = Verb::exit;
  } else {
    command.verb = Verb::unknown;
  }
  // Skipping the first word is valid because an empty list has already returned.
  command.arguments.assign(std::make_move_iterator(words.begin() + 1),
                           std::make_move_iterator(words.end()));
  return command;
}

bool isRunSwitch(std::string_view word) { return equalsIgnoringCase(word, "/C"); }

}  // namespace kelvoma::command
