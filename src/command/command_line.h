// The grammar of kelvoma-command: a command line is split into words at blanks
// and tabs, and its first word names the command, in any case. Double quotes
// group blanks into a word and are taken out of it; a quote may stand inside a
// word, and one left open runs to the end of the line. Pure text work that
// touches no file, so that any byte string can be fed to it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvoma::command {

enum class Verb : std::uint8_t { none, copy, exit, unknown };

/// One word of a command line.
struct Word {
  std::string text;          ///< the word with its quotes taken out
  std::vector<bool> quoted;  ///< for each byte of `text`: it stood between quotes
  std::size_t start = 0;     ///< where the word begins in its line, quotes counted
  std::size_t end = 0;       ///< one past its last byte in the line

  bool anyQuoted() const;
  bool quotedAt(std::size_t index) const { return quoted[index]; }
};

struct CommandLine {
  Verb verb = Verb::none;       ///< none for an empty or blank line
  std::vector<Word> arguments;  ///< the words after the command word
};

/// The words of `line`: blanks and tabs outside quotes separate them, every
/// other byte but the double quote belongs to a word. A pair of quotes with
/// nothing between them (`""`) is a word of its own, empty.
std::vector<Word> splitWords(std::string_view line);

/// The texts of `words`.
std::vector<std::string> textsOf(const std::vector<Word>& words);

CommandLine parseCommandLine(std::string_view line);

/// True for the switch "/C" that asks to run one command line, in either case.
bool isRunSwitch(std::string_view word);

/// True when the two texts are equal once ASCII letters are folded to one case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace kelvoma::command
