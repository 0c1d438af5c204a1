// Drive letters in names written in the manner of DOS. A name that starts
// with a letter and a colon ("C:\BBS\LOGO.ANS", "c:LOGO.ANS", "C:") is on that
// drive, and the environment variable KELVOMA_DRIVE_<LETTER> (the letter in
// upper case) names the directory that stands for the drive: with
// KELVOMA_DRIVE_C=/srv/bbs, "C:\BBS\LOGO.ANS" is /srv/bbs/BBS/LOGO.ANS. Each
// drive has one directory, which is both its root and its current directory,
// so "C:LOGO.ANS" and "C:\LOGO.ANS" are the same file. A drive is mapped only
// by an absolute directory name; any other value leaves it unmapped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvoma::command {

struct DriveName {
  char letter = 0;        ///< the drive's letter in upper case, 0 for a name without one
  std::string_view rest;  ///< the name after the colon (the whole name without a drive)
};

DriveName splitDrive(std::string_view written);

/// The directory that stands for drive `letter` (upper case), from the
/// environment; none when the drive is not mapped.
std::optional<std::string> driveDirectory(char letter);

/// How the environment maps a drive.
struct DriveMapping {
  enum class State : std::uint8_t { mapped, unset, empty, notAbsolute } state = State::unset;
  std::string value;  ///< the variable's value, when it is set
};

DriveMapping driveMapping(char letter);

/// False for a name on a drive that is not mapped.
bool driveIsMapped(std::string_view written);

/// The name as this system spells it: the drive replaced by its directory
/// ("/srv/bbs/" + the rest); a name without a drive as it is written. None
/// for a name on a drive that is not mapped.
std::optional<std::string> withDriveDirectory(std::string_view written);

}  // namespace kelvoma::command
