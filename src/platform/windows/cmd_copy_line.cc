#include "platform/windows/cmd_copy_line.h"

namespace kelvoma::platform {
namespace {

/// A name of the command, or the '+' that joins two.
struct Word {
  std::string text;
  bool join = false;
  bool quoted = false;
};

std::vector<Word> splitWords(std::string_view arguments) {
  std::vector<Word> words;
  Word current;
  bool inWord = false;
  bool inQuotes = false;
  auto finish = [&] {
    if (inWord) words.push_back(std::move(current));
    current = Word{};
    inWord = false;
  };
  for (char byte : arguments) {
    if (byte == '"') {
      inWord = true;
      current.quoted = true;
      inQuotes = !inQuotes;
    } else if (!inQuotes && (byte == ' ' || byte == '\t')) {
      finish();
    } else if (!inQuotes && byte == '+') {
      finish();
      words.push_back({"+", true, false});
    } else {
      inWord = true;
      current.text += byte;
    }
  }
  finish();
  return words;
}

bool isOperator(char byte) { return byte == '&' || byte == '|' || byte == '<' || byte == '>'; }

bool isBlank(char byte) { return byte == ' ' || byte == '\t'; }

bool knownSwitch(std::string_view word) {
  std::string upper;
  for (char c : word.substr(1)) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  for (const char* known : {"A", "B", "V", "Y", "-Y", "D", "N", "Z", "L"})
    if (upper == known) return true;
  return false;
}

}  // namespace

/// %NAME% of a variable that is set becomes its value, inside quotes too;
/// one that is not set stays as written, as on cmd.exe's command line.
std::string expandCmdVariables(std::string_view command, const VariableValue& variable) {
  std::string expanded;
  for (std::size_t at = 0; at < command.size();) {
    std::size_t close = command[at] == '%' ? command.find('%', at + 1) : std::string_view::npos;
    if (close == std::string_view::npos || close == at + 1) {
      expanded += command[at++];
      continue;
    }
    std::optional<std::string> value = variable(command.substr(at + 1, close - at - 1));
    if (value)
      expanded += *value;
    else
      expanded += command.substr(at, close - at + 1);
    at = close + 1;
  }
  return expanded;
}

/// Outside double quotes a caret takes the byte after it as itself; '&' and
/// '|' end the copy's command (what follows is another command, not looked
/// at); a redirection ('<', '>', '>>', with a handle digit before it and an
/// "&N" or a file name after it) is no word of the copy.
std::string asCmdHandsItOn(std::string_view command, const VariableValue& variable) {
  std::string line = expandCmdVariables(command, variable);
  std::string kept;
  bool inQuotes = false;
  for (std::size_t at = 0; at < line.size(); ++at) {
    char byte = line[at];
    if (byte == '"') inQuotes = !inQuotes;
    if (byte == '"' || inQuotes) {
      kept += byte;
      continue;
    }
    if (byte == '^') {
      if (at + 1 < line.size()) kept += line[++at];
    } else if (byte == '&' || byte == '|') {
      break;
    } else if (byte == '<' || byte == '>') {
      // "2>": the digit names a handle when a word of its own.
      std::size_t size = kept.size();
      if (size > 0 && kept[size - 1] >= '0' && kept[size - 1] <= '9' &&
          (size == 1 || isBlank(kept[size - 2])))
        kept.pop_back();
      if (byte == '>' && at + 1 < line.size() && line[at + 1] == '>') ++at;
      if (at + 2 < line.size() && line[at + 1] == '&' && line[at + 2] >= '0' &&
          line[at + 2] <= '9') {
        at += 2;
      } else {
        // The file name: blanks before it, then up to a blank or an
        // operator outside quotes.
        while (at + 1 < line.size() && isBlank(line[at + 1])) ++at;
        bool nameQuoted = false;
        while (at + 1 < line.size()) {
          char next = line[at + 1];
          if (!nameQuoted && (isBlank(next) || isOperator(next))) break;
          if (next == '"') nameQuoted = !nameQuoted;
          if (!nameQuoted && next == '^') ++at;
          ++at;
        }
      }
      kept += ' ';
    } else {
      kept += byte;
    }
  }
  return kept;
}

CmdCopyLine readCmdCopyLine(std::string_view command, const VariableValue& variable) {
  CmdCopyLine line;
  const std::string handedOn = asCmdHandsItOn(command, variable);
  // The command is "copy " and the rest; the verb itself is no name.
  std::string_view arguments = handedOn;
  std::size_t start = arguments.find_first_not_of(" \t");
  if (start != std::string_view::npos) arguments.remove_prefix(start);
  if (arguments.size() >= 4) arguments.remove_prefix(4);

  // Names, each a group of sources joined by '+'; the switches looked at.
  std::vector<std::vector<std::string>> groups;
  bool joinPending = false;
  for (const Word& word : splitWords(arguments)) {
    if (word.join) {
      joinPending = !groups.empty();
      continue;
    }
    if (!word.quoted && !word.text.empty() && word.text.front() == '/') {
      if (!knownSwitch(word.text)) {
        line.refused = CopyOutcome::invalidSwitch;
        line.word = word.text;
        return line;
      }
      continue;
    }
    if (joinPending)
      groups.back().push_back(word.text);
    else
      groups.push_back({word.text});
    joinPending = false;
    if (groups.size() > 2) {
      line.refused = CopyOutcome::tooManyParameters;
      line.word = word.text;
      return line;
    }
  }
  if (groups.empty()) {
    line.refused = CopyOutcome::requiredParameterMissing;
    return line;
  }
  line.sources = std::move(groups.front());
  if (groups.size() == 2) line.destination = groups.back().front();
  return line;
}

}  // namespace kelvoma::platform
