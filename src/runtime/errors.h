// How every operation of kelvoma reports a failure: it raises a numbered
// error (or one of the fatal errors) and does not return. The program's end
// (program_end.h) catches the raise, writes the error report and ends the run.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace kelvoma {

using ErrorNumber = platform::ErrorNumber;

/// The errors that carry no number and are reported without a location.
enum class FatalError : std::uint8_t {
  requiresNewerSystem,
  memoryArenaDamaged,
  farHeapCorrupt,
};

/// The ways a run ends; thrown by the operation that ends it and caught by
/// the program's end, which carries out that end's steps.
struct EndOfRun {
  enum class Kind : std::uint8_t { normal, error, breakKey, fatal };
  Kind kind = Kind::normal;
  ErrorNumber error = 0;
  FatalError fatal = FatalError::requiresNewerSystem;
};

/// Raises the numbered error `number` (1 to 255).
[[noreturn]] void raiseError(ErrorNumber number);
[[noreturn]] void raiseFatal(FatalError error);
/// The normal end of the program.
[[noreturn]] void endProgram();

// Error numbers the program raises by name.
inline constexpr ErrorNumber kIllegalFunctionCall = 5;
inline constexpr ErrorNumber kOverflow = 6;
inline constexpr ErrorNumber kOutOfMemory = 7;
inline constexpr ErrorNumber kTypeMismatch = 13;
inline constexpr ErrorNumber kOutOfStringSpace = 14;
inline constexpr ErrorNumber kBadFileNumber = 52;
inline constexpr ErrorNumber kFileNotFound = 53;
inline constexpr ErrorNumber kFileAlreadyOpen = 55;
inline constexpr ErrorNumber kDeviceIoError = 57;
inline constexpr ErrorNumber kInputPastEnd = 62;

/// The longest Text string: 32,767 bytes.
inline constexpr std::size_t kMaxTextLength = 32767;

}  // namespace kelvoma
