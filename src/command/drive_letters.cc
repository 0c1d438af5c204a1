/*
 * Resolves drive letters by text and environment alone. splitDrive cuts the letter off,
 * driveMapping reads and classes its variable anew at each call, and the other functions build on
 * these two.
 */
#include "command/drive_letters.h"

#include <cstdlib>

namespace kelvoma::command {

namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

DriveName splitDrive(std::string_view written) {
  if (written.size() >= 2 && isAsciiLetter(written[0]) && written[1] == ':') {
    // The rest is a view into `written`, whose characters must outlive it.
    return {upperAscii(written[0]), written.substr(2)};
  }
  return {0, written};
}

DriveMapping driveMapping(char letter) {
  const std::string variable = std::string("KELVOMA_DRIVE_") + letter;
  const char* value = std::getenv(variable.c_str());
  DriveMapping mapping;
  if (value == nullptr) return mapping;
  mapping.value = value;
  // Emptiness is tested first: value[0] of an empty string is the null character, which would
  // count as notAbsolute.
  mapping.state = mapping.value.empty()     ? DriveMapping::State::empty
                  : mapping.value[0] != '/' ? DriveMapping::State::notAbsolute
                                            : DriveMapping::State::mapped;
  return mapping;
}

std::optional<std::string> driveDirectory(char letter) {
  DriveMapping mapping = driveMapping(letter);
  if (mapping.state != DriveMapping::State::mapped) return std::nullopt;
  return mapping.value;
}

bool driveIsMapped(std::string_view written) {
  DriveName name = splitDrive(written);
  return name.letter == 0 || driveDirectory(name.letter).has_value();
}

std::optional<std::string> withDriveDirectory(std::string_view written) {
  DriveName name = splitDrive(written);
  if (name.letter == 0) return std::string(written);
  std::optional<std::string> directory = driveDirectory(name.letter);
  if (!directory) return std::nullopt;
  // Backslashes stay as written: with /srv/bbs for C, "C:\A.ANS" gives "/srv/bbs/\A.ANS", and "C:"
  // alone gives "/srv/bbs/".
  return *directory + "/" + std::string(name.rest);
}

}  // namespace kelvoma::command
