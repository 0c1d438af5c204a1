// cmd.exe's operators in a copy command ('&', "&&", "||", '|', '<', '>'), in
// the words of kelvoma --check: what cmd.exe does with each. Where cmd.exe is
// the interpreter, a second command is a problem that ends the run (kelvoma
// hands no such command over, error 5), and so is a second program or a file
// other than the destination written; output sent to NUL or the console,
// input and handles are told as notes. Where kelvoma-command is, the same
// bytes are only part of its names: each is a note, in the same words, for a
// list that is also run under cmd.exe.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "common/cmd_operators.h"
#include "picker/check_findings.h"

namespace kelvoma {

/// What cmd.exe does with `found`, in words; `written` is the file the copy
/// writes. Sets `problem` when cmd.exe then runs a second command or
/// program, or writes a file other than the destination.
std::string cmdOperatorWords(const CmdOperator& found, const std::string& written, bool utf8,
                             bool& problem);

class CmdOperatorWording {
 public:
  /// `cmd`: cmd.exe is the interpreter (else kelvoma-command).
  CmdOperatorWording(Findings& findings, bool cmd, bool utf8);

  /// Tells the operators of the command of entry `name` ("entry K,
  /// "BYTES","), of `entryBytes` bytes; those of the destination line once.
  /// Returns whether the command holds a second command that cmd.exe, the
  /// interpreter, would run: the run then ends with error 5.
  bool tell(const std::string& name, std::size_t entryBytes,
            const std::vector<CmdOperator>& operators, const std::string& written);

  void close();

 private:
  Findings& findings_;
  const bool cmd_;
  const bool utf8_;
  ProblemGroup problems_{findings_};
  ProblemGroup notes_{findings_, true};
  std::set<std::string> toldOnce_;
};

}  // namespace kelvoma
