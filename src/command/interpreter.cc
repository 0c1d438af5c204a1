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

/// Asks the question before the destination is replaced.
Confirmation askOverwrite(std::ostream& out, const std::string& name) {
  out << std::flush;
  std::optional<AnswerKey> answer =
      askOnTerminal("Overwrite " + visibleText(name) + " (Yes/No/All)?");
  // No one to ask: only /Y replaces without an answer.
  if (!answer) return Confirmation::cannotAsk;
  // All is Yes for the one destination of a copy.
  return answer->answer == Answer::no ? Confirmation::keep : Confirmation::replace;
}

/// A copy that was not made: its message, and the count.
LineResult noneCopied(std::ostream& out, const std::string& message, int status = 1) {
  out << message << '\n' << kNoneCopied << std::flush;
  return {status, false, message};
}

/// Runs the plan of a copy: its first fault, or the copy.
LineResult runCopy(CopyPlan& plan, std::ostream& out) {
  if (!plan.ready()) return noneCopied(out, plan.faults.front().message, plan.status());
  std::function<Confirmation(const std::string&)> confirmReplace;
  if (plan.arguments.overwrite == Overwrite::ask) {
    confirmReplace = [&out](const std::string& name) { return askOverwrite(out, name); };
  }
  CopyResult result = runPlan(plan, confirmReplace);
  switch (result.outcome) {
    case CopyOutcome::ok:
      out << kOneCopied << std::flush;
      return {};
    case CopyOutcome::declined:
      // The user's own choice: nothing failed.
      out << kNoneCopied << std::flush;
      return {};
    default:
      return noneCopied(out, result.message);
  }
}

/// Runs the plan of a command line.
LineResult runPlanned(CopyPlan& plan, std::ostream& out) {
  switch (plan.verb) {
    case Verb::none:
      return {};
    case Verb::exit:
      return {0, true, {}};
    case Verb::copy:
      return runCopy(plan, out);
    case Verb::unknown:
      break;
  }
  // A line that is no command, or no one line: its message alone.
  out << plan.faults.front().message << '\n' << std::flush;
  return {plan.status(), false, plan.faults.front().message};
}

std::string currentDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > 1024 * 1024) return "";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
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
  CopyPlan plan = planCommandLine(line);
  return runPlanned(plan, out);
}

int runSession(std::istream& in, std::ostream& out, bool prompt) {
  int status = 0;
  std::string line;
  for (;;) {
    if (prompt) out << visibleText(currentDirectory()) << '>' << std::flush;
    if (!readLine(in, line)) {
      if (prompt) out << '\n' << std::flush;
      return status;
    }
    CopyPlan plan = planCommandLine(line);
    // A blank line (the LF of a CR LF among them) runs nothing and leaves the
    // status as it was.
    if (plan.verb == Verb::none) continue;
    LineResult result = runPlanned(plan, out);
    if (result.exitRequested) return status;
    status = result.status;
  }
}

}  // namespace kelvoma::command
