/*
 * Sizes a copy command from the byte counts of its parts, without building it, and words what
 * happens when it is too long. The classification and the text-limit problem both take their size
 * from commandBytes, so the two agree on it.
 */
#include "picker/check_lengths.h"

#include "picker/check_wording.h"
#include "picker/copy_command.h"
#include "picker/sites.h"
#include "runtime/errors.h"
#include "runtime/runtime.h"

namespace kelvoma {

std::size_t commandBytes(std::size_t entryBytes, std::size_t destinationBytes) {
  return kCopyVerb.size() + entryBytes + destinationBytes;
}

CommandLength commandLengthOf(std::size_t entryBytes, std::size_t destinationBytes) {
  const std::size_t size = commandBytes(entryBytes, destinationBytes);
  // The join comes before the hand-over, so a command past both limits counts as passesText. A
  // size equal to a limit still passes that test.
  if (size > kMaxTextLength) return CommandLength::passesText;
  if (size > kMaxCommandLength) return CommandLength::passesCommand;
  return CommandLength::fits;
}

std::string overflowReport(std::size_t entryBytes) {
  // Expects a command already known to pass the limit: if verb and entry alone fit, the
  // destination must be what overflows.
  const std::uint16_t where =
      kCopyVerb.size() + entryBytes > kMaxTextLength ? site::joinEntry : site::joinDestination;
  return errorReportLine(kIllegalFunctionCall, kCodeGroup, where);
}

std::string passesTextProblem(const std::string& name, std::size_t entryBytes,
                              std::size_t destinationBytes, const std::string& shownReport) {
  return name +
         format(
             " and the destination make a command of %zu bytes, more than"
             " %zu: a run that picks it ends with ",
             commandBytes(entryBytes, destinationBytes), kMaxTextLength) +
         errorText(kIllegalFunctionCall) + ", reported as " + shownReport;
}

std::string passesCommandProblem(const std::string& name, std::size_t commandSize) {
  return name +
         format(
             " makes a command of %zu bytes, more than %zu: a run that"
             " picks it ends with ",
             commandSize, kMaxCommandLength) +
         errorText(kIllegalFunctionCall);
}

}  // namespace kelvoma
