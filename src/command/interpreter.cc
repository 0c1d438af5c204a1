#include "command/interpreter.h"

#include <unistd.h>

#include <cerrno>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "command/command_line.h"
#include "command/copy_arguments.h"
#include "command/copy_plan.h"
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
  /// The message of the last command that failed.
  std::string failure;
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

int noneCopied(Console& console, const std::string& message) {
  console.failure = message;
  console.out << message << '\n' << kNoneCopied << std::flush;
  return 1;
}

int runCopy(const std::vector<Word>& words, Console& console) {
  std::ostream& out = console.out;
  CopyPlan plan = planCopy(words);
  if (!plan.ready()) return noneCopied(console, plan.faults.front().message);
  std::function<bool(const std::string&)> confirmReplace;
  console.unasked.reset();
  if (plan.arguments.overwrite == Overwrite::ask) {
    confirmReplace = [&console](const std::string& name) { return askOverwrite(console, name); };
  }
  CopyResult result = runPlan(plan, confirmReplace);
  if (result.outcome == CopyOutcome::copied) {
    out << kOneCopied << std::flush;
    return 0;
  }
  if (result.outcome == CopyOutcome::declined && console.unasked) {
    return noneCopied(console, "Cannot ask to overwrite - " + visibleText(*console.unasked));
  }
  if (result.outcome == CopyOutcome::declined) {
    // The user's own choice: nothing failed.
    out << kNoneCopied << std::flush;
    return 0;
  }
  return noneCopied(console, result.message);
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
      return {0, true, {}};
    case Verb::copy:
      return {runCopy(command.arguments, console), false, {}};
    case Verb::unknown:
      break;
  }
  console.failure = "Bad command or file name";
  out << console.failure << '\n' << std::flush;
  return {1, false, {}};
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
    return {1, false, "Syntax error"};
  }
  Console console{out, std::nullopt, {}};
  LineResult result = runCommand(parseCommandLine(line), console);
  if (result.status != 0) result.message = console.failure;
  return result;
}

int runSession(std::istream& in, std::ostream& out, bool prompt) {
  Console console{out, std::nullopt, {}};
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
