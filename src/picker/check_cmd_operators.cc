/*
 * Puts each operator found in a copy command into words and files the line as a problem or a note.
 * tell() gets the wording and the verdict from cmdOperatorWords(), then picks the place: lines
 * about the destination line go straight to the findings, those about an entry into one of two
 * groups that list the first few and count the rest. close() writes those counts, so it has to
 * come after the last tell().
 */
#include "picker/check_cmd_operators.h"

#include "picker/check_wording.h"
#include "picker/copy_command.h"

namespace kelvoma {
namespace {

using Kind = CmdOperator::Kind;

// Changes a to z alone, so the bytes of UTF-8 characters stay as they are.
std::string upperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

/// What a handle is to the copy (or to the command after a separator or a
/// pipe): its input, its output, its error output.
std::string handleText(int handle, bool ofCopy) {
  const std::string whose = ofCopy ? "the copy's " : "the next command's ";
  switch (handle) {
    case 0:
      return whose + "input";
    case 1:
      return whose + "output";
    case 2:
      return whose + "error output";
    default:
      return whose + format("handle %d", handle);
  }
}

/// `text` between double quotes with its odd bytes shown, without the quotes.
std::string bare(const std::string& text, bool utf8) {
  const std::string quoted = shownBytes(text, utf8);
  // Needs a quote at each end of what shownBytes() gives; the cut takes one character off both.
  return quoted.substr(1, quoted.size() - 2);
}

}  // namespace

std::string cmdOperatorWords(const CmdOperator& found, const std::string& written, bool utf8,
                             bool& problem) {
  problem = false;
  const std::string file = shownBytes(found.operand, utf8);
  const bool copy = found.ofFirstCommand;
  switch (found.kind) {
    case Kind::separator: {
      problem = true;
      const std::string when = found.text == "&&"   ? " when the copy succeeds"
                               : found.text == "||" ? " when the copy fails"
                                                    : "";
      return "what follows, " + file + ", runs after the copy" + when + " as a second command";
    }
    case Kind::pipe: {
      problem = true;
      // The program's name ends at the first blank or tab; with neither, find_first_of() gives
      // npos and substr() takes the whole operand.
      const std::string program = found.operand.substr(0, found.operand.find_first_of(" \t"));
      return "a second program, " + bare(upperAscii(program), utf8) + ", reads the copy's output";
    }
    case Kind::handleCopy:
      // The operand's last character is the digit of the other handle: for handle 2 and an operand
      // ending in '1', '1' - '0' is 1, and the copy's error output goes where the copy's output
      // goes.
      return handleText(found.handle, copy) + " goes where " +
             handleText(found.operand.back() - '0', copy) + " goes";
    case Kind::input:
      return handleText(found.handle, copy) + " comes from " + file +
             ", which cmd.exe opens first: without it, the command does not run";
    case Kind::output:
    case Kind::append:
      break;
  }
  const std::string upper = upperAscii(found.operand);
  const std::string handle = handleText(found.handle, copy);
  // Tested before the destination, so a copy that itself writes to NUL or CON is still told by the
  // device.
  if (upper == "NUL") return handle + " goes to NUL";
  if (upper == "CON") return handle + " goes to the console (CON)";
  if (upperAscii(written) == upper)
    return handle + " goes to the destination itself, which cmd.exe opens first";
  problem = true;
  if (found.kind == Kind::append)
    return handle + " is added to the end of " + file + ", a file other than the destination";
  return handle + " goes to " + file +
         ", a file other than the destination, which cmd.exe makes or empties first";
}

CmdOperatorWording::CmdOperatorWording(Findings& findings, bool cmd, bool utf8)
    : findings_(findings), cmd_(cmd), utf8_(utf8) {}

bool CmdOperatorWording::tell(const std::string& name, std::size_t entryBytes,
                              const std::vector<CmdOperator>& operators,
                              const std::string& written) {
  bool secondCommand = false;
  for (const CmdOperator& found : operators) {
    bool problem = false;
    std::string words = cmdOperatorWords(found, written, utf8_, problem);
    // found.at counts from the start of the whole command: the verb, the entry's bytes, then the
    // destination line. With a verb of 5 bytes and an entry of 10, an operator at 14 is the
    // entry's and one at 15 the destination line's.
    const bool fromDestination = found.at >= kCopyVerb.size() + entryBytes;
    std::string line = (fromDestination ? std::string("the destination line") : name) + " holds " +
                       shownBytes(found.text, utf8_) + " outside quotes: ";
    if (cmd_) {
      line += words;
      if (found.kind == Kind::separator) {
        secondCommand = true;
        line += "; kelvoma.exe hands no command of more than one to cmd.exe: a run that picks " +
                std::string(fromDestination ? "any entry" : "it") + " ends with " +
                errorText(kIllegalFunctionCall);
      }
    } else {
      // kelvoma-command takes the bytes as part of a name; cmd.exe would not.
      line += "under cmd.exe " + words + "; kelvoma-command takes it as part of the names";
      problem = false;
    }
    if (fromDestination) {
      // The whole line is the key: the same words met again with a later entry are dropped, while
      // words that differ are told as well.
      if (!toldOnce_.insert(line).second) continue;
      if (problem)
        findings_.problem(line);
      else
        findings_.note(line);
    } else if (problem) {
      problems_.add(line);
    } else {
      notes_.add(line);
    }
  }
  return secondCommand;
}

void CmdOperatorWording::close() {
  problems_.close("hold operators that make cmd.exe run more than the copy");
  notes_.close("hold operators of cmd.exe");
}

}  // namespace kelvoma
