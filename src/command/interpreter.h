// Runs the command lines of kelvoma-command: one line given with /C, or a
// session of lines read until the end of the input or `exit`. Every message
// is one line on the given stream, in the manner of DOS. The one question,
// copy's "Overwrite NAME (Yes/No/All)?", is asked and answered on the
// terminal (overwrite_question.h), wherever the messages go; with no
// terminal to ask on, the destination is not replaced and the copy fails.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace kelvoma::command {

struct LineResult {
  int status = 0;              ///< 0 when the command succeeded, 1 otherwise
  bool exitRequested = false;  ///< the line was `exit`
  /// When the command failed: its message, as printed (without the line end).
  std::string message = {};
};

/// Runs one command line; a line that holds a CR or an LF is a syntax error.
LineResult runLine(std::string_view line, std::ostream& out);

/// Runs the lines of `in` until its end or `exit`, with a prompt (the current
/// directory and ">") before each one when `prompt` is set. Returns the status
/// of the last command run.
int runSession(std::istream& in, std::ostream& out, bool prompt);

}  // namespace kelvoma::command
