// What the words after `copy` ask for, in the manner of DOS:
//
//   copy [/A|/B] source[+source...] [/A|/B] [destination [/A|/B]] [/V] [/Y|/-Y]
//
// Switches stand before, between or after the names, as words of their own
// ("/B/V" is two), in either case; only a word written without quotes is a
// switch, and only "/" with one character after it ("/-" with one, for /-Y):
// "/dev/null" and "/tmp" are names. Names joined by "+" (in one word or
// several) are the parts of a join. /A or /B applies to the name before it
// and to every name after it up to the next /A or /B; before all names, to
// all of them. A name that no /A or /B reaches is binary in a copy of one
// file and text in a join.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "command/command_line.h"

namespace kelvoma::command {

enum class Overwrite : std::uint8_t {
  replace,  ///< an existing destination is replaced without a question (/Y, and the default)
  ask,      ///< asked about on a terminal (/-Y)
};

struct CopySource {
  std::string name;      ///< as written, quotes taken out
  bool text = false;     ///< /A: copied up to its first Ctrl-Z
  std::size_t word = 0;  ///< the index of the word it stands in
};

enum class CopyArgumentsError : std::uint8_t {
  none,
  requiredParameterMissing,
  tooManyParameters,  ///< `word` is the first name too many
  invalidSwitch,      ///< `word` is the switch, as written
};

struct CopyArguments {
  CopyArgumentsError error = CopyArgumentsError::none;
  std::string word;
  std::size_t wordIndex = 0;  ///< the index of the word `word` stands in

  std::vector<CopySource> sources;  ///< one, or the parts of a join in order
  /// As written; none when no destination is given. Without one, a join
  /// goes to its first part and a copy of one file into the current directory.
  std::optional<std::string> destination;
  std::size_t destinationWord = 0;  ///< the index of the destination's word
  bool destinationText = false;     ///< /A: the destination gets one Ctrl-Z at its end
  bool join = false;
  bool verify = false;  ///< /V
  Overwrite overwrite = Overwrite::replace;
};

CopyArguments parseCopyArguments(const std::vector<Word>& words);

}  // namespace kelvoma::command
