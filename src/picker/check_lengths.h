// The length rules of a run's copy command, as kelvoma --check applies them:
// the command joined from "copy ", the entry and the destination passes the
// longest string (the join itself fails, before the report is written) or
// the longest command the interpreter is handed (the report is written, then
// the run ends); both end the run with error 5.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvoma {

/// How far a run's command gets by its length alone.
enum class CommandLength : std::uint8_t {
  fits,           ///< the interpreter is handed the command
  passesText,     ///< longer than the longest string: the join fails
  passesCommand,  ///< joined and reported, but too long to hand over
};

/// The bytes of the command of an entry of `entryBytes` and a destination
/// of `destinationBytes`.
std::size_t commandBytes(std::size_t entryBytes, std::size_t destinationBytes);

CommandLength commandLengthOf(std::size_t entryBytes, std::size_t destinationBytes);

/// The report line of a run whose command passes the longest string: the
/// join of the entry, or of the destination after it.
std::string overflowReport(std::size_t entryBytes);

/// The problem of an entry, `name` ("entry K, "BYTES","), whose command with
/// the destination passes the longest string; `shownReport` is
/// overflowReport() as the check shows it.
std::string passesTextProblem(const std::string& name, std::size_t entryBytes,
                              std::size_t destinationBytes, const std::string& shownReport);

/// The problem of an entry whose command is too long to hand over.
std::string passesCommandProblem(const std::string& name, std::size_t commandSize);

}  // namespace kelvoma
