// What cmd.exe does with a command line beyond the command itself: its
// command separators ('&', "&&", "||"), which run a second command, its pipe
// ('|'), which has a second program read the command's output, and its
// redirections ('<', '>', ">>", with a handle digit before and a file name
// or "&N" after). Read from the bytes alone, outside double quotes, a caret
// taking the byte after it as itself, as cmd.exe's parse of a line after its
// variables are replaced. DOS's COMMAND.COM had the pipe and the
// redirections, not the separators. Pure text work on the standard library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvoma {

struct CmdOperator {
  enum class Kind : std::uint8_t {
    separator,   ///< '&', "&&" or "||": what follows is a second command
    pipe,        ///< '|': a second program reads the output
    input,       ///< '<': standard input from a file
    output,      ///< '>': a handle to a file, made or emptied first
    append,      ///< ">>": a handle added to the end of a file
    handleCopy,  ///< ">&N" or "<&N": a handle goes where handle N goes
  };
  Kind kind = Kind::separator;
  std::string text;     ///< the operator as written: "&&", "2>", ">>", ...
  int handle = 1;       ///< the handle redirected (0 for input, 1 unless a digit says)
  std::string operand;  ///< the file name (quotes taken out), "&N", or what follows a
                        ///< separator or pipe up to the next one, trimmed
  std::size_t at = 0;   ///< where the operator starts in the line
  /// A redirection of the command itself, not of one after a separator or
  /// a pipe.
  bool ofFirstCommand = true;
};

/// The operators of `line`, in order.
std::vector<CmdOperator> cmdOperatorsOf(std::string_view line);

/// Whether `line` holds a command separator: a line cmd.exe would run as
/// more than one command.
bool holdsCmdSeparator(std::string_view line);

}  // namespace kelvoma
