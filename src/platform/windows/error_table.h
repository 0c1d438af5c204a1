// The one place where Windows error codes (GetLastError) become kelvoma's
// error numbers, one column per kind of operation.
#pragma once

#include <cstdint>

#include "platform/error_numbers.h"

namespace kelvoma::platform {

/// A failed open of the list file.
ErrorNumber openErrorNumber(std::uint32_t code);
/// A failed read or close of the list file.
ErrorNumber readErrorNumber(std::uint32_t code);
/// A command interpreter that could not be started.
ErrorNumber startErrorNumber(std::uint32_t code);
/// The print spooler could not be reached or written to.
ErrorNumber printerErrorNumber(std::uint32_t code);
/// Entering a directory (-C DIR): an open's number, a missing one being a
/// path not found.
ErrorNumber directoryErrorNumber(std::uint32_t code);

}  // namespace kelvoma::platform
