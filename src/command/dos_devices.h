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

}  // namespace kelvoma::command
