// The device names of DOS, which name a device in every directory, in any
// case and with any extension: NUL (nothing: written, it discards; read, it
// is empty), CON (the console: standard output), PRN and LPT1 to LPT3 (the
// printer: the print spooler), AUX and COM1 to COM4 (serial ports, which this
// system does not have). "NUL", "nul.dat", "SUB\NUL" and "C:NUL:" all name NUL.
#pragma once

#include <cstdint>
#include <string_view>

namespace kelvoma::command {

enum class DosDevice : std::uint8_t { none, nul, console, printer, serial };

/// The device the last component of `written` names, if any.
DosDevice dosDeviceNamed(std::string_view written);

/// True when the print spooler `lp` is found on PATH, as startSpooler finds it.
bool spoolerFound();

/// Starts the print spooler (`lp`, found on PATH) with its input from a pipe
/// and its own output thrown away; the pipe's write end, or -1 with errno set.
int startSpooler(int& spooler);

/// Waits for the spooler started with startSpooler, after its pipe was
/// closed; true when it took the job (ended with status 0).
bool spoolerTookJob(int spooler);

}  // namespace kelvoma::command
