// A stand-in for the file-system preview of a copy's names: the command is
// split at blanks and tabs, the sources it knows are found, and the file the
// copy writes has the fault the test sets. Its faults carry no message, as
// those of a backend that cannot say the interpreter's words, but for the
// line end inside a command, which it refuses as kelvoma-command does. It
// keeps every command it was asked about.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/cmd_operators.h"
#include "common/copy_fault.h"
#include "platform/copy_preview.h"

namespace kelvoma::testing {

class FakeCopyPreviewer : public platform::CopyPreviewer {
 public:
  std::set<std::string, std::less<>> sources;
  std::set<std::string, std::less<>> unreadable;
  /// Sources found by a name other than the one written: the name as found.
  std::map<std::string, std::string, std::less<>> foundAs;
  /// The fault of the file the copy writes (ok: none), why, and its directory.
  CopyOutcome target = CopyOutcome::ok;
  Refusal targetReason = Refusal::none;
  std::string targetDirectory = ".";
  std::vector<std::string> commands;
  /// Reads the line as cmd.exe does: its operators listed, and the copy's
  /// words taken to end at the first of them.
  bool cmd = false;

  bool readsCmdOperators() const override { return cmd; }
  std::string interpreterName() const override { return cmd ? "cmd.exe" : "kelvoma-command"; }

  platform::CopyPreview preview(std::string_view command) override {
    commands.emplace_back(command);
    platform::CopyPreview preview;
    if (cmd) {
      preview.operators = cmdOperatorsOf(command);
      if (!preview.operators.empty()) command = command.substr(0, preview.operators.front().at);
    }
    if (command.find_first_of("\r\n") != std::string_view::npos) {
      preview.addFault(CopyFault::Part::words, CopyOutcome::lineEndInside, "").message =
          "Syntax error";
      return preview;
    }
    std::vector<std::string> words;
    std::string word;
    for (char c : std::string(command) + ' ') {
      if (c != ' ' && c != '\t') {
        word += c;
      } else if (!word.empty()) {
        words.push_back(word);
        word.clear();
      }
    }
    if (words.size() < 2) {
      preview.addFault(CopyFault::Part::words, CopyOutcome::requiredParameterMissing, "");
      return preview;
    }
    if (words.size() > 3) {
      preview.addFault(CopyFault::Part::words, CopyOutcome::tooManyParameters, words[3]);
      return preview;
    }
    if (unreadable.contains(words[1]))
      preview.addFault(CopyFault::Part::source, CopyOutcome::accessDenied, words[1]);
    else if (auto found = foundAs.find(words[1]); found != foundAs.end())
      preview.sourcesFound.push_back({words[1], found->second});
    else if (!sources.contains(words[1]))
      preview.addFault(CopyFault::Part::source, CopyOutcome::sourceNotFound, words[1]);
    preview.writesName = words.size() == 3 ? words[2] : words[1];
    if (target != CopyOutcome::ok) {
      CopyFault& refused =
          preview.addFault(CopyFault::Part::destination, target, preview.writesName);
      refused.reason = targetReason;
      refused.reasonPath = targetDirectory;
    }
    return preview;
  }
};

}  // namespace kelvoma::testing
