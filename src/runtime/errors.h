// How every operation of kelvoma reports a failure: it raises a numbered
// error and does not return. Runtime::run catches the raise, writes the
// error report and ends the run; the report's location is the call site of
// the statement that raised it, "code group:point group" in hexadecimal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error_numbers.h"

namespace kelvoma {

using platform::ErrorNumber;

using platform::kBadFileNumber;
using platform::kFileAlreadyOpen;
using platform::kFileNotFound;
using platform::kIllegalFunctionCall;
using platform::kInputPastEnd;
using platform::kOutOfMemory;
using platform::kOutOfStringSpace;
using platform::kOverflow;
using platform::kTypeMismatch;

/// The ways a run ends; thrown by the operation that ends it and caught by
/// Runtime::run, which carries out that end's steps.
struct EndOfRun {
  enum class Kind : std::uint8_t { normal, error, breakKey };
  Kind kind = Kind::normal;
  ErrorNumber error = 0;
};

/// Raises the numbered error `number` (1 to 255).
[[noreturn]] void raiseError(ErrorNumber number);
/// The normal end of the program.
[[noreturn]] void endProgram();

/// The text of the message table for `number`; "Unprintable error" for a
/// number without one.
std::string_view messageText(ErrorNumber number);
/// The error report's line for a numbered error, without line ends.
std::string errorReportLine(ErrorNumber number, std::uint16_t codeGroup, std::uint16_t pointGroup);

/// `text` with the bytes that a terminal takes as controls made visible,
/// for a message: C0 bytes and DEL in caret form (^[ for ESC), C1 bytes and
/// their UTF-8 form as hex (\x9B, \xC2\x9B); every other byte as it is.
std::string visibleText(std::string_view text);

/// The longest Text string: 32,767 bytes.
inline constexpr std::size_t kMaxTextLength = 32767;

}  // namespace kelvoma
