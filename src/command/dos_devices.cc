/*
 * Reduces a written name to its bare last component by text alone, in a fixed order of cuts, and
 * compares what is left with the device names.
 */
#include "command/dos_devices.h"

#include <cstddef>
#include <string_view>

#include "command/command_line.h"
#include "command/drive_letters.h"

namespace kelvoma::command {

DosDevice dosDeviceNamed(std::string_view written) {
  // The drive goes first: "C:NUL" has no separator and would otherwise match nothing.
  std::string_view name = splitDrive(written).rest;
  const std::size_t separator = name.find_last_of("/\\");
  if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
  // "NUL:" as DOS wrote it, and any extension.
  if (!name.empty() && name.back() == ':') name.remove_suffix(1);
  // Cut before the spaces are trimmed, so "NUL .txt" becomes "NUL " and then "NUL".
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (equalsIgnoringCase(name, "NUL")) return DosDevice::nul;
  if (equalsIgnoringCase(name, "CON")) return DosDevice::console;
  if (equalsIgnoringCase(name, "PRN")) return DosDevice::printer;
  if (equalsIgnoringCase(name, "AUX")) return DosDevice::serial;
  // LPT4 passes this test but not the one below, and is no device.
  if (name.size() == 4 && name[3] >= '1' && name[3] <= '4') {
    if (equalsIgnoringCase(name.substr(0, 3), "COM")) return DosDevice::serial;
    if (equalsIgnoringCase(name.substr(0, 3), "LPT") && name[3] <= '3') return DosDevice::printer;
  }
  return DosDevice::none;
}

}  // namespace kelvoma::command
