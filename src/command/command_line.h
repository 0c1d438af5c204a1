// The grammar of kelvoma-command: a command line is split into words at blanks
// and tabs, and its first word names the command, in any case. Pure text work
// that touches no file, so that any byte string can be fed to it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvoma::command {

enum class Verb : std::uint8_t { none, copy, exit, unknown };

struct CommandLine {
  Verb verb = Verb::none;              ///< none for an empty or blank line
  std::vector<std::string> arguments;  ///< the words after the command word
};

/// The words of `line`: blanks and tabs separate them, every other byte
/// belongs to a word.
std::vector<std::string> splitWords(std::string_view line);

CommandLine parseCommandLine(std::string_view line);

/// True for the switch "/C" that asks to run one command line, in either case.
bool isRunSwitch(std::string_view word);

/// True when the two texts are equal once ASCII letters are folded to one case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace kelvoma::command
