// The plan of a copy: everything a copy decides before its first write, in
// one place. From the words after `copy` (switches, joins, the default
// destination), the drives of the names, every source found and opened for
// reading, and the destination found and judged (destination_plan.h), the
// plan is either ready to run or lists the faults (common/copy_fault.h), the
// first of which the copy ends with, each with the message kelvoma-command
// prints and its status. kelvoma-command runs nothing but plans, a line at a
// time; kelvoma --check asks for the plan of each entry and runs nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/command_line.h"
#include "command/copy_arguments.h"
#include "command/copy_outcome.h"
#include "command/destination_plan.h"
#include "command/source_copy.h"
#include "common/copy_fault.h"

namespace kelvoma::command {

/// One reason the copy does not run (common/copy_fault.h): its kind, the
/// part and word span of the command it comes from, the message
/// kelvoma-command prints for it and the status it ends with.
using kelvoma::CopyFault;

struct CopyPlan {
  /// The command of the line: a copy, or a blank line, `exit` or a line that
  /// is no command (its one fault, "Bad command or file name").
  Verb verb = Verb::copy;
  std::vector<Word> words;  ///< the words after `copy`
  CopyArguments arguments;
  std::vector<SourceFile> sources;
  /// The destination as written, or the default: a join's first part; none
  /// for a copy into the current directory.
  std::optional<std::string> destinationWritten;
  /// The destination as the messages of the copy name it: as written, or
  /// the last source for a copy into the current directory.
  std::string destinationInMessages;
  PlannedDestination destination;
  /// A join onto its first part: it adds to that file, which it does not
  /// replace, and so asks nothing even with /-Y.
  bool appends = false;
  /// The faults, in the order the copy meets them: the copy ends with the
  /// first. Empty when the plan is ready to run.
  std::vector<CopyFault> faults;

  bool ready() const { return faults.empty(); }
  /// The status kelvoma-command ends with when the plan is not ready.
  int status() const { return ready() ? 0 : faults.front().status; }
};

enum class PlanScope : std::uint8_t {
  firstFault,  ///< stop at the fault the copy ends with
  everyFault,  ///< go on past it, to find every fault of the command
};

/// The plan of `copy WORDS`, from the current directory.
CopyPlan planCopy(std::vector<Word> words, PlanScope scope = PlanScope::firstFault);

/// The plan of a whole command line ("copy ...", or any other) as /C hands it
/// over or a session reads it. A line that holds a CR or an LF has one fault,
/// "Syntax error"; one that is no command, "Bad command or file name"; a
/// blank line and `exit` have none and copy nothing.
CopyPlan planCommandLine(std::string_view line, PlanScope scope = PlanScope::firstFault);

/// How a plan that was run went.
struct CopyResult {
  CopyOutcome outcome = CopyOutcome::ok;
  std::string message;  ///< for a failure: the message kelvoma-command prints
};

/// The answer to the question before an existing file is replaced.
enum class Confirmation : std::uint8_t {
  replace,    ///< yes: the file is replaced
  keep,       ///< no: the copy is declined, which is no failure
  cannotAsk,  ///< no one to ask: the copy fails, the file stays
};

/// Runs a ready copy plan: the destination opened for writing as planned,
/// the sources pumped, the read-back of /V, the commit. `confirmReplace` is
/// asked, with the destination's name, before an existing file is replaced
/// (never for a join that appends). Empty: replaced without asking.
CopyResult runPlan(CopyPlan& plan,
                   const std::function<Confirmation(const std::string&)>& confirmReplace = {});

/// The message kelvoma-command prints for a command that came to `outcome`:
/// `source` is the source as written (or the word refused, for a switch or
/// a name too many), `destination` the destination's name as shown. Every
/// message of a copy is written here.
std::string outcomeMessage(CopyOutcome outcome, const std::string& source,
                           const std::string& destination);

}  // namespace kelvoma::command
