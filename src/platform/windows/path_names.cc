#include "platform/windows/path_names.h"

namespace kelvoma::platform {

bool isPathSeparator(char byte) { return byte == '\\' || byte == '/'; }

std::string parentOf(std::string_view name) {
  std::size_t cut = name.find_last_of("\\/");
  const bool drive = name.size() >= 2 && name[1] == ':';
  if (cut == std::string_view::npos) return std::string(drive ? name.substr(0, 2) : ".");
  // The root keeps its separator: "\\" and "C:\\" are directories, "" and
  // "C:" are not the same ones.
  if (cut == 0 || (cut == 2 && drive)) return std::string(name.substr(0, cut + 1));
  return std::string(name.substr(0, cut));
}

std::string_view lastComponent(std::string_view name) {
  std::size_t cut = name.find_last_of("\\/:");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

std::string inDirectory(std::string_view directory, std::string_view name) {
  std::string joined(directory);
  if (!joined.empty() && !isPathSeparator(joined.back()) && joined.back() != ':') joined += '\\';
  return joined += name;
}

bool hasWildcards(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

bool hasByteNoFileNameTakes(std::string_view name) {
  for (char byte : name)
    if (byte == '<' || byte == '>' || byte == '|' || (byte >= 1 && byte < 32)) return true;
  return false;
}

bool isDeviceName(std::string_view name) {
  // "NUL:" and "COM1:" name the device too; "C:" is a drive.
  while (name.size() > 2 && name.back() == ':') name.remove_suffix(1);
  std::string_view base = lastComponent(name);
  base = base.substr(0, base.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  std::string upper;
  for (char c : base) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (upper == device) return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace kelvoma::platform
