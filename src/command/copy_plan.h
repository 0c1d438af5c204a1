// The plan of a copy: everything a copy decides before its first write, in
// one place. From the words after `copy` (switches, joins, the default
// destination), the drives of the names, every source found and opened for
// reading, and the destination found and judged (destination.h), the plan is
// either ready to run or names the fault the copy ends with, with the message
// kelvoma-command prints and its status. kelvoma-command runs the plan;
// kelvoma --check asks for the plan of each entry and runs nothing.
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
#include "command/destination.h"
#include "command/source_copy.h"

namespace kelvoma::command {

/// One reason the copy does not run.
struct CopyFault {
  enum class Part : std::uint8_t {
    words,        ///< the command's words: a switch, too many or no names
    source,       ///< the source `source`
    destination,  ///< the destination, or the entry a directory receives
  };
  CopyOutcome outcome = CopyOutcome::copied;
  Part part = Part::words;
  std::size_t source = 0;           ///< for a source: which part of the join
  std::size_t word = 0;             ///< the index (after `copy`) of the word it comes from
  bool wordKnown = false;           ///< false for a destination that was not written
  std::string name;                 ///< the name (or word) it is about, as written
  std::string message;              ///< the message kelvoma-command prints for it
  Refusal refusal = Refusal::none;  ///< for the destination: why, where the outcome does not say
  std::string refusedAt;            ///< the path of the file or directory refused
};

struct CopyPlan {
  std::vector<Word> words;  ///< the words after `copy`
  CopyArguments arguments;
  std::vector<SourceFile> sources;
  /// The destination as written, or the default: a join's first part; none
  /// for a copy into the current directory.
  std::optional<std::string> destinationWritten;
  PlannedDestination destination;
  /// The faults, in the order the copy meets them: the copy ends with the
  /// first. Empty when the plan is ready to run.
  std::vector<CopyFault> faults;

  bool ready() const { return faults.empty(); }
  /// The status kelvoma-command ends with when the plan is not ready.
  int status() const { return ready() ? 0 : 1; }
};

enum class PlanScope : std::uint8_t {
  firstFault,  ///< stop at the fault the copy ends with
  everyFault,  ///< go on past it, to find every fault of the command
};

/// The plan of `copy WORDS`, from the current directory.
CopyPlan planCopy(std::vector<Word> words, PlanScope scope = PlanScope::firstFault);

/// The plan of a whole command line ("copy ...") as /C hands it over. A line
/// that holds a CR or an LF has one fault, "Syntax error"; one that is no
/// copy, "Bad command or file name".
CopyPlan planCommandLine(std::string_view line, PlanScope scope = PlanScope::firstFault);

/// How a plan that was run went.
struct CopyResult {
  CopyOutcome outcome = CopyOutcome::copied;
  std::string message;  ///< for a failure: the message kelvoma-command prints
};

/// Runs a ready plan: the destination opened for writing as planned, the
/// sources pumped, the read-back of /V, the commit. `confirmReplace` is
/// asked, with the destination's name, before an existing file is replaced;
/// false declines the copy. Empty: replaced without asking.
CopyResult runPlan(CopyPlan& plan,
                   const std::function<bool(const std::string&)>& confirmReplace = {});

/// The message kelvoma-command prints for a failed copy; `source` and
/// `destination` are the names as written.
std::string outcomeMessage(CopyOutcome outcome, const std::string& source,
                           const std::string& destination);

}  // namespace kelvoma::command
