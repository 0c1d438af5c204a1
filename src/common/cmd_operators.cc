/*
 * Finds the operators of a command line in one pass from left to right, skipping quoted and
 * escaped ones. Bytes that belong to no operator are gathered as the operand of the latest
 * separator or pipe, so that it ends up holding the command after it without its redirections;
 * those take their file name or handle as operand. holdsCmdSeparator runs the same scan and looks
 * only at the kinds.
 */
#include "common/cmd_operators.h"

namespace kelvoma {
namespace {

bool isBlank(char byte) { return byte == ' ' || byte == '\t'; }

bool isOperatorByte(char byte) { return byte == '&' || byte == '|' || byte == '<' || byte == '>'; }

std::string trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return "";
  const std::size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(start, end - start + 1));
}

}  // namespace

std::vector<CmdOperator> cmdOperatorsOf(std::string_view line) {
  std::vector<CmdOperator> operators;
  // The separator or pipe whose following command the bytes go to.
  std::size_t following = 0;
  bool anyFollowing = false;
  const auto follow = [&](char byte) {
    if (anyFollowing) operators[following].operand += byte;
  };
  bool inQuotes = false;
  for (std::size_t at = 0; at < line.size(); ++at) {
    const char byte = line[at];
    if (byte == '"') inQuotes = !inQuotes;
    if (inQuotes || byte == '"' || !isOperatorByte(byte)) {
      // A caret takes the next byte with it, so `a^&b` holds no operator and `^"` opens no quotes.
      // Both bytes stay in the operand.
      if (byte == '^' && !inQuotes && at + 1 < line.size()) {
        follow(line[at]);
        ++at;
      }
      follow(line[at]);
      continue;
    }
    CmdOperator found;
    found.at = at;
    found.ofFirstCommand = !anyFollowing;
    if (byte == '&' || byte == '|') {
      // `&`, `&&` and `||` are separators; only a single `|` is a pipe.
      const bool doubled = at + 1 < line.size() && line[at + 1] == byte;
      found.kind = byte == '|' && !doubled ? CmdOperator::Kind::pipe : CmdOperator::Kind::separator;
      found.text = std::string(doubled ? 2 : 1, byte);
      if (doubled) ++at;
      operators.push_back(std::move(found));
      // An index, not a pointer, since a later push_back may move the elements.
      following = operators.size() - 1;
      anyFollowing = true;
      continue;
    }
    // A redirection: a handle digit that is a word of its own before it.
    found.handle = byte == '<' ? 0 : 1;
    // In `dir 2>x` the digit follows a blank, so the handle is 2 and the operator starts at 4, not
    // 5. In `dir a2>x` it belongs to the word, and the handle stays 1.
    if (at > 0 && line[at - 1] >= '0' && line[at - 1] <= '9' &&
        (at == 1 || isBlank(line[at - 2]))) {
      found.handle = line[at - 1] - '0';
      --found.at;
      // The digit was already added to the command as an ordinary byte; it is taken out again.
      if (anyFollowing && !operators[following].operand.empty())
        operators[following].operand.pop_back();
      found.text = std::string(1, line[at - 1]);
    }
    found.text += byte;
    found.kind = byte == '<' ? CmdOperator::Kind::input : CmdOperator::Kind::output;
    if (byte == '>' && at + 1 < line.size() && line[at + 1] == '>') {
      found.kind = CmdOperator::Kind::append;
      found.text += '>';
      ++at;
    }
    // `at` is on the last byte of the operator here, also after `>>`. `2>&1` gives handle 2 and
    // operand "&1".
    if (at + 2 < line.size() && line[at + 1] == '&' && line[at + 2] >= '0' && line[at + 2] <= '9') {
      found.kind = CmdOperator::Kind::handleCopy;
      found.operand = std::string(line.substr(at + 1, 2));
      at += 2;
    } else {
      // The file name: blanks before it, then up to a blank or an operator
      // outside quotes.
      while (at + 1 < line.size() && isBlank(line[at + 1])) ++at;
      bool nameQuoted = false;
      while (at + 1 < line.size()) {
        const char next = line[at + 1];
        // The loop looks one byte ahead and stops before the blank or operator, which the outer
        // loop then handles.
        if (!nameQuoted && (isBlank(next) || isOperatorByte(next))) break;
        ++at;
        if (next == '"') {
          // Quotes are left out of the name: `>"a b"c` gives "a bc".
          nameQuoted = !nameQuoted;
        } else if (!nameQuoted && next == '^' && at + 1 < line.size()) {
          // Unlike in a command, the caret is dropped here: `>a^&b` names "a&b".
          found.operand += line[++at];
        } else {
          found.operand += next;
        }
      }
    }
    operators.push_back(std::move(found));
  }
  // Trimmed only now that the commands are complete. File names are left alone, as quoted blanks
  // belong to them.
  for (CmdOperator& found : operators)
    if (found.kind == CmdOperator::Kind::separator || found.kind == CmdOperator::Kind::pipe)
      found.operand = trimmed(found.operand);
  return operators;
}

// True for `a & b` and `a || b`, false for `a | b`.
bool holdsCmdSeparator(std::string_view line) {
  for (const CmdOperator& found : cmdOperatorsOf(line))
    if (found.kind == CmdOperator::Kind::separator) return true;
  return false;
}

}  // namespace kelvoma
