#include "command/interpreter.h"

#include <unistd.h>

#include <cerrno>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "command/command_line.h"
#include "command/file_copy.h"

namespace kelvoma::command {

namespace {

constexpr std::string_view kOneCopied = "        1 file(s) copied\n";
constexpr std::string_view kNoneCopied = "        0 file(s) copied\n";

std::string failureMessage(CopyOutcome outcome, const std::string& source) {
  switch (outcome) {
    case CopyOutcome::sourceNotFound:
      return "File not found - " + source;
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
    case CopyOutcome::writeFault:
    case CopyOutcome::copied:
      break;
  }
  return "Write fault";
}

int runCopy(const std::vector<std::string>& arguments, std::ostream& out) {
  if (arguments.empty()) {
    out << "Required parameter missing\n" << kNoneCopied << std::flush;
    return 1;
  }
  if (arguments.size() > 2) {
    out << "Too many parameters - " << arguments[2] << '\n' << kNoneCopied << std::flush;
    return 1;
  }
  std::optional<std::string_view> destination;
  if (arguments.size() == 2) destination = arguments[1];
  CopyOutcome outcome = copyFile(arguments[0], destination);
  if (outcome == CopyOutcome::copied) {
    out << kOneCopied << std::flush;
    return 0;
  }
  out << failureMessage(outcome, arguments[0]) << '\n' << kNoneCopied << std::flush;
  return 1;
}

std::string currentDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > 1024 * 1024) return "";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

LineResult runCommand(const CommandLine& command, std::ostream& out) {
  switch (command.verb) {
    case Verb::none:
      return {};
    case Verb::exit:
      return {0, true};
    case Verb::copy:
      return {runCopy(command.arguments, out), false};
    case Verb::unknown:
      break;
  }
  out << "Bad command or file name\n" << std::flush;
  return {1, false};
}

}  // namespace

LineResult runLine(std::string_view line, std::ostream& out) {
  return runCommand(parseCommandLine(line), out);
}

int runSession(std::istream& in, std::ostream& out, bool prompt) {
  int status = 0;
  std::string line;
  for (;;) {
    if (prompt) out << currentDirectory() << '>' << std::flush;
    if (!std::getline(in, line)) {
      if (prompt) out << '\n' << std::flush;
      return status;
    }
    // Lines typed on DOS end in CR LF; the CR is no part of the command.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    CommandLine command = parseCommandLine(line);
    // A blank line runs nothing and leaves the status as it was.
    if (command.verb == Verb::none) continue;
    LineResult result = runCommand(command, out);
    if (result.exitRequested) return status;
    status = result.status;
  }
}

}  // namespace kelvoma::command
