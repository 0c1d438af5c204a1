/*
 * Turns a written name into a descriptor number: runs of slashes are merged first, then the three
 * standard names and the descriptor directories are compared without regard to case.
 */
#include "command/open_descriptors.h"

#include <string>

#include "command/command_line.h"
#include "command/descriptor_directories.h"
#include "command/name_lookup.h"

namespace kelvoma::command {

namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::optional<int> decimal(std::string_view digits) {
  // At most nine digits keep the value within int: 999999999 fits, a tenth digit could overflow.
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::optional<int> descriptorNamed(std::string_view written) {
  std::string name;
  for (char c : toHostSeparators(written)) {
    if (c == '/' && !name.empty() && name.back() == '/') continue;
    name += c;
  }
  if (equalsIgnoringCase(name, "/dev/stdin")) return 0;
  if (equalsIgnoringCase(name, "/dev/stdout")) return 1;
  if (equalsIgnoringCase(name, "/dev/stderr")) return 2;
  for (const std::string& prefix : descriptorDirectories()) {
    if (startsWithIgnoringCase(name, prefix)) {
      // The first matching prefix decides: a rest such as "1x" gives none, and no later directory
      // is tried.
      return decimal(std::string_view(name).substr(prefix.size()));
    }
  }
  return std::nullopt;
}

}  // namespace kelvoma::command
