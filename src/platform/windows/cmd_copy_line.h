// A copy command line read as cmd.exe reads it, from its bytes alone: first
// cmd.exe's own parse of the line (%NAME% of a variable that is set
// replaced, carets taken out, the command ended at '&' or '|', redirections
// left out), then copy's reading of the words after "copy": split at blanks
// and tabs, double quotes keeping blanks inside a name (and taken out of
// it), a word that begins with '/' a switch (/A /B /V /Y /-Y /D /N /Z /L are
// known, and change nothing of which files are copied), '+' joining
// sources. A pure function: the variables come from the caller; includes no
// system header, and is compiled and tested on every system.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/copy_fault.h"

namespace kelvoma::platform {

/// The value of the environment variable `name`, or none when it is not set.
using VariableValue = std::function<std::optional<std::string>(std::string_view name)>;

struct CmdCopyLine {
  /// ok when the words make a copy: else requiredParameterMissing,
  /// tooManyParameters or invalidSwitch.
  CopyOutcome refused = CopyOutcome::ok;
  std::string word;                  ///< the word refused, for tooManyParameters and invalidSwitch
  std::vector<std::string> sources;  ///< the first name: one source, or the parts of a join
  std::optional<std::string> destination;  ///< the second name, when there is one
};

/// `command` with %NAME% of each variable that is set replaced by its value,
/// inside quotes too, as cmd.exe's parse of a line does first.
std::string expandCmdVariables(std::string_view command, const VariableValue& variable);

/// The command as cmd.exe's parse of the line hands it to copy.
std::string asCmdHandsItOn(std::string_view command, const VariableValue& variable);

/// The names of `command` (a whole "copy ..." line) as cmd.exe's copy takes them.
CmdCopyLine readCmdCopyLine(std::string_view command, const VariableValue& variable);

}  // namespace kelvoma::platform
