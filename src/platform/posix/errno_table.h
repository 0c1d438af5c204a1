// The errno table: the one place where the system's errno values become
// kelvoma's error numbers, one function per kind of operation.
#pragma once

#include "platform/error_numbers.h"

namespace kelvoma::platform {

/// A failed open of the list file.
ErrorNumber openErrorNumber(int errnum);
/// A failed read or close of the list file.
ErrorNumber readErrorNumber(int errnum);
/// A command interpreter that could not be started.
ErrorNumber startErrorNumber(int errnum);
/// The print spooler could not be started or written to.
ErrorNumber printerErrorNumber(int errnum);
/// Entering a directory (-C DIR).
ErrorNumber directoryErrorNumber(int errnum);

}  // namespace kelvoma::platform
