#include "command/interpreter.h"

#include <unistd.h>

#include <cerrno>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "command/command_line.h"
#include "command/copy_arguments.h"
#include "command/file_copy.h"
#include "command/overwrite_question.h"
#include "command/visible_text.h"

namespace kelvoma::command {

namespace {

constexpr std::string_view kOneCopied = "        1 file(s) copied\n";
constexpr std::string_view kNoneCopied = "        0 file(s) copied\n";

struct Console {
  std::ostream& out;
  /// The destination that /-Y asked about with no terminal to ask on.
  std::optional<std::string> unasked;
};

bool askOverwrite(Console& console, const std::string& name) {
  console.out << std::flush;
  std::optional<AnswerKey> answer =
      askOnTerminal("Overwrite " + visibleText(name) + " (Yes/No/All)?");
  if (!answer) {
    // No one to ask: only /Y replaces without an answer.
    console.unasked = name;
    return false;
  }
  // All is Yes for the one destination of a copy.
  return answer->answer != Answer::no;
}

/// The message for a failed copy; `source` and `destination` are the names as
/// written (the destination is the source's when none was given).
std::string failureMessage(CopyOutcome outcome, const std::string& source,
                           const std::string& destination) {
  switch (outcome) {
    case CopyOutcome::sourceNotFound:
      return "File not found - " + visibleText(source);
    case CopyOutcome::sourceAmbiguous:
      return "Ambiguous file name - " + visibleText(source);
    case CopyOutcome::destinationAmbiguous:
      return "Ambiguous file name - " + visibleText(destination);
    case CopyOutcome::sourceNotFile:
      return "Cannot copy from a device - " + visibleText(source);
    case CopyOutcome::notReady:
      return "Not ready writing device - " + visibleText(destination);
    case CopyOutcome::mountedFile:
      return "Cannot replace a mounted file - " + visibleText(destination);
    case CopyOutcome::pathNotFound:
      return "Path not found";
    case CopyOutcome::invalidPath:
      return "Invalid path";
    case CopyOutcome::accessDenied:
      return "Access denied";
    case CopyOutcome::ontoItself:
      return "File cannot be copied onto itself";
    case CopyOutcome::diskFull:
      return "Insufficient disk space";
    case CopyOutcome::writeProtected:
      return "Write protect error";
    case CopyOutcome::readFault:
      return "Read fault";
    case CopyOutcome::invalidDrive:
      return "Invalid drive specification";
    case CopyOutcome::verifyFailed:
      return "Verify error - " + visibleText(destination);
    case CopyOutcome::writeFault:
    case CopyOutcome::copied:
    case CopyOutcome::declined:
      break;
  }
  return "Write fault";
}

int noneCopied(std::ostream& out, const std::string& message) {
  out << message << '\n' << kNoneCopied << std::flush;
  return 1;
}

int runCopy(const std::vector<Word>& words, Console& console) {
  std::ostream& out = console.out;
  CopyArguments arguments = parseCopyArguments(words);
  switch (arguments.error) {
    case CopyArgumentsError::requiredParameterMissing:
      return noneCopied(out, "Required parameter missing");
    case CopyArgumentsError::tooManyParameters:
      return noneCopied(out, "Too many parameters - " + visibleText(arguments.word));
    case CopyArgumentsError::invalidSwitch:
      return noneCopied(out, "Invalid switch - " + visibleText(arguments.word));
    case CopyArgumentsError::none:
      break;
  }

  CopyJob job;
  for (const CopySource& source : arguments.sources) {
    job.sources.push_back({source.name, source.text});
  }
  // A join with no destination goes to its first part, as in DOS.
  if (arguments.destination) {
    job.destination = *arguments.destination;
  } else if (arguments.join) {
    job.destination = arguments.sources.front().name;
  }
  job.join = arguments.join;
  job.destinationText = arguments.destinationText;
  job.verify = arguments.verify;
  console.unasked.reset();
  if (arguments.overwrite == Overwrite::ask) {
    job.confirmReplace = [&console](const std::string& name) {
      return askOverwrite(console, name);
    };
  }
  CopyResult result = copyFiles(job);
  if (result.outcome == CopyOutcome::copied) {
    out << kOneCopied << std::flush;
    return 0;
  }
  if (result.outcome == CopyOutcome::declined && console.unasked) {
    return noneCopied(out, "Cannot ask to overwrite - " + visibleText(*console.unasked));
  }
  if (result.outcome == CopyOutcome::declined) {
    // The user's own choice: nothing failed.
    out << kNoneCopied << std::flush;
    return 0;
  }
  const std::string destination(job.destination.value_or(arguments.sources.back().name));
  return noneCopied(
      out, failureMessage(result.outcome, arguments.sources[result.source].name, destination));
}

std::string currentDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > 1024 * 1024) return "";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

LineResult runCommand(const CommandLine& command, Console& console) {
  std::ostream& out = console.out;
  switch (command.verb) {
    case Verb::none:
      return {};
    case Verb::exit:
      return {0, true};
    case Verb::copy:
      return {runCopy(command.arguments, console), false};
    case Verb::unknown:
      break;
  }
  out << "Bad command or file name\n" << std::flush;
  return {1, false};
}

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

/// Reads one line of `in` up to its line end, a CR or an LF (CR LF is a line
/// and an empty one); false at the end of input with nothing read.
bool readLine(std::istream& in, std::string& line) {
  line.clear();
  std::istream::int_type c;
  while ((c = in.get()) != std::istream::traits_type::eof()) {
    char byte = std::istream::traits_type::to_char_type(c);
    if (isLineEnd(byte)) return true;
    line += byte;
  }
  return !line.empty();
}

}  // namespace

LineResult runLine(std::string_view line, std::ostream& out) {
  // A line end inside the one line given would make a second command of its
  // rest, or cut the names short: a command that names other files than its
  // words do. It is refused whole.
  if (line.find_first_of("\r\n") != std::string_view::npos) {
    out << "Syntax error\n" << std::flush;
    return {1, false};
  }
  Console console{out, std::nullopt};
  return runCommand(parseCommandLine(line), console);
}

int runSession(std::istream& in, std::ostream& out, bool prompt) {
  Console console{out, std::nullopt};
  int status = 0;
  std::string line;
  for (;;) {
    if (prompt) out << visibleText(currentDirectory()) << '>' << std::flush;
    if (!readLine(in, line)) {
      if (prompt) out << '\n' << std::flush;
      return status;
    }
    CommandLine command = parseCommandLine(line);
    // A blank line (the LF of a CR LF among them) runs nothing and leaves the
    // status as it was.
    if (command.verb == Verb::none) continue;
    LineResult result = runCommand(command, console);
    if (result.exitRequested) return status;
    status = result.status;
  }
}

}  // namespace kelvoma::command
