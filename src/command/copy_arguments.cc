#include "command/copy_arguments.h"

#include <string_view>

namespace kelvoma::command {

namespace {

/// One piece of the copy's words: a name, a "+" or a switch.
struct Item {
  enum class Kind : std::uint8_t { name, plus, option } kind;
  std::string text;
  std::size_t word = 0;  ///< the index of the word it comes from
};

/// True for "/X" and "/-X" with any one byte X but a separator.
bool isSwitchForm(std::string_view piece) {
  if (piece.size() < 2 || piece[0] != '/') return false;
  std::string_view rest = piece.substr(1);
  if (rest.size() == 2 && rest[0] == '-') rest.remove_prefix(1);
  return rest.size() == 1 && rest[0] != '/' && rest[0] != '\\';
}

/// The switches a piece of a word written without quotes stands for ("/B",
/// "/B/V"), or nothing when it is a name.
std::vector<std::string> switchesOf(const std::string& piece) {
  if (piece.empty() || piece[0] != '/') return {};
  std::vector<std::string> switches;
  std::size_t start = 0;
  while (start < piece.size()) {
    std::size_t next = piece.find('/', start + 1);
    if (next == std::string::npos) next = piece.size();
    std::string option = piece.substr(start, next - start);
    if (!isSwitchForm(option)) return {};
    switches.push_back(std::move(option));
    start = next;
  }
  return switches;
}

void addPiece(std::vector<Item>& items, std::string piece, bool quoted, std::size_t word) {
  std::vector<std::string> switches = quoted ? std::vector<std::string>() : switchesOf(piece);
  if (switches.empty()) {
    items.push_back({Item::Kind::name, std::move(piece), word});
    return;
  }
  for (std::string& option : switches) {
    items.push_back({Item::Kind::option, std::move(option), word});
  }
}

std::vector<Item> itemsOf(const std::vector<Word>& words) {
  std::vector<Item> items;
  for (std::size_t index = 0; index < words.size(); ++index) {
    const Word& word = words[index];
    // An empty pair of quotes is an empty name.
    if (word.text.empty()) items.push_back({Item::Kind::name, "", index});
    // A "+" outside quotes joins names; within quotes it belongs to the name.
    std::string piece;
    bool quoted = false;
    for (std::size_t i = 0; i < word.text.size(); ++i) {
      if (word.text[i] == '+' && !word.quotedAt(i)) {
        if (!piece.empty()) addPiece(items, std::move(piece), quoted, index);
        piece.clear();
        quoted = false;
        items.push_back({Item::Kind::plus, "+", index});
      } else {
        piece += word.text[i];
        quoted = quoted || word.quotedAt(i);
      }
    }
    if (!piece.empty()) addPiece(items, std::move(piece), quoted, index);
  }
  return items;
}

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

CopyArguments parseCopyArguments(const std::vector<Word>& words) {
  CopyArguments arguments;
  const std::vector<Item> items = itemsOf(words);

  // A switch that is not known is told before anything else, wherever it stands.
  for (const Item& item : items) {
    if (item.kind != Item::Kind::option) continue;
    std::string upper;
    for (char c : item.text) upper += upperAscii(c);
    if (upper != "/A" && upper != "/B" && upper != "/V" && upper != "/Y" && upper != "/-Y") {
      arguments.error = CopyArgumentsError::invalidSwitch;
      arguments.word = item.text;
      arguments.wordIndex = item.word;
      return arguments;
    }
  }

  // The names, each with the mode a switch gave it; a group is one operand,
  // the parts of a join or a single name.
  struct Named {
    std::string name;
    std::optional<bool> text;
    std::size_t word;
  };
  std::vector<std::vector<Named>> operands;
  std::optional<bool> current;  // the mode set by the last /A or /B
  bool joinNext = false;
  for (const Item& item : items) {
    switch (item.kind) {
      case Item::Kind::plus:
        joinNext = !operands.empty();
        break;
      case Item::Kind::name:
        if (!joinNext) operands.emplace_back();
        operands.back().push_back({item.text, current, item.word});
        joinNext = false;
        break;
      case Item::Kind::option: {
        // The name before the switch, if any.
        Named* last = operands.empty() ? nullptr : &operands.back().back();
        const char letter = upperAscii(item.text.back());
        if (item.text.size() == 3) {
          arguments.overwrite = Overwrite::ask;
        } else if (letter == 'Y') {
          arguments.overwrite = Overwrite::replace;
        } else if (letter == 'V') {
          arguments.verify = true;
        } else {
          current = letter == 'A';
          if (last != nullptr) last->text = current;
        }
        break;
      }
    }
  }

  if (operands.empty()) {
    arguments.error = CopyArgumentsError::requiredParameterMissing;
    return arguments;
  }
  if (operands.size() > 2 || (operands.size() == 2 && operands[1].size() > 1)) {
    arguments.error = CopyArgumentsError::tooManyParameters;
    const Named& extra = operands.size() > 2 ? operands[2].front() : operands[1][1];
    arguments.word = extra.name;
    arguments.wordIndex = extra.word;
    return arguments;
  }
  arguments.join = operands[0].size() > 1;
  const bool fallback = arguments.join;  // a join is a text copy unless told otherwise
  for (const Named& part : operands[0]) {
    arguments.sources.push_back({part.name, part.text.value_or(fallback), part.word});
  }
  if (operands.size() == 2) {
    const Named& destination = operands[1].front();
    arguments.destinationText = destination.text.value_or(fallback);
    arguments.destination = destination.name;
    arguments.destinationWord = destination.word;
  } else {
    // No destination written: it takes the mode in force after the last name.
    arguments.destinationText = current.value_or(fallback);
  }
  return arguments;
}

}  // namespace kelvoma::command
