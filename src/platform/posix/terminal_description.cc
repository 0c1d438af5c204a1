#include "platform/posix/terminal_description.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace kelvoma::platform {
namespace {

// The compiled entry's layout: a header of six little-endian 16-bit
// numbers, the names, the booleans, a byte to align the numbers on an even
// offset, the numbers (16 bits each, or 32 in the newer format), the
// offsets of the strings (16 bits, negative for none) and the strings.
constexpr unsigned kLegacyMagic = 0432;
constexpr unsigned kWideNumbersMagic = 01036;
constexpr std::size_t kHeaderBytes = 12;
// The indexes of the capabilities kelvoma reads, fixed by the format.
constexpr std::size_t kHardcopyFlag = 7;    // "hc"
constexpr std::size_t kColoursNumber = 13;  // "colors"
constexpr std::size_t kCursorAddress = 10;  // "cup"

unsigned short16(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned>(static_cast<std::uint8_t>(bytes[at])) |
         static_cast<unsigned>(static_cast<std::uint8_t>(bytes[at + 1])) << 8;
}

long number32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
  return static_cast<std::int32_t>(value);
}

long signed16(std::string_view bytes, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(short16(bytes, at)));
}

/// The whole content of the regular file `path`, opened without blocking
/// (a FIFO or a device put where an entry belongs never holds kelvoma up)
/// and read up to kMaxEntryBytes; none when it is anything else, cannot be
/// read or is larger. `exists` tells whether there was anything at `path`.
std::optional<std::string> readEntryFile(const std::string& path, bool& exists) {
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  exists = fd >= 0 || (errno != ENOENT && errno != ENOTDIR);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> content;
  struct stat facts {};
  if (::fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) &&
      facts.st_size <= static_cast<off_t>(kMaxEntryBytes)) {
    std::string bytes(kMaxEntryBytes + 1, '\0');
    std::size_t got = 0;
    for (;;) {
      const ssize_t count = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) {
        if (count == 0 && got <= kMaxEntryBytes) content = bytes.substr(0, got);
        break;
      }
      got += static_cast<std::size_t>(count);
      if (got == bytes.size()) break;  // grew past the bound while read
    }
  }
  ::close(fd);
  return content;
}

}  // namespace

std::optional<TerminalDescription> parseCompiledEntry(std::string_view bytes) {
  if (bytes.size() < kHeaderBytes) return std::nullopt;
  const unsigned magic = short16(bytes, 0);
  if (magic != kLegacyMagic && magic != kWideNumbersMagic) return std::nullopt;
  const std::size_t numberBytes = magic == kWideNumbersMagic ? 4 : 2;
  const std::size_t namesSize = short16(bytes, 2), flagCount = short16(bytes, 4),
                    numberCount = short16(bytes, 6), stringCount = short16(bytes, 8),
                    tableSize = short16(bytes, 10);
  const std::size_t flags = kHeaderBytes + namesSize;
  std::size_t numbers = flags + flagCount;
  numbers += numbers % 2;
  const std::size_t offsets = numbers + numberCount * numberBytes;
  const std::size_t table = offsets + stringCount * 2;
  if (table + tableSize > bytes.size()) return std::nullopt;
  TerminalDescription description;
  description.entry = TerminalDescription::Entry::found;
  if (kHardcopyFlag < flagCount && bytes[flags + kHardcopyFlag] == 1)
    description.entry = TerminalDescription::Entry::hardcopy;
  if (kColoursNumber < numberCount) {
    const std::size_t at = numbers + kColoursNumber * numberBytes;
    description.colours = static_cast<int>(
        std::max(numberBytes == 4 ? number32(bytes, at) : signed16(bytes, at), 0L));
  }
  if (kCursorAddress < stringCount) {
    const long offset = signed16(bytes, offsets + kCursorAddress * 2);
    if (offset >= 0 && static_cast<std::size_t>(offset) < tableSize) {
      const std::string_view strings = bytes.substr(table, tableSize);
      const std::size_t end = strings.find('\0', static_cast<std::size_t>(offset));
      if (end == std::string_view::npos) return std::nullopt;
      description.cursorAddress =
          std::string(strings.substr(static_cast<std::size_t>(offset), end - offset));
    }
  }
  return description;
}

std::vector<std::string> terminalDescriptionDirectories() {
  static constexpr const char* kSystemDirectories[] = {"/etc/terminfo", "/lib/terminfo",
                                                       "/usr/share/terminfo", "/usr/lib/terminfo",
                                                       "/usr/share/misc/terminfo"};
  std::vector<std::string> directories;
  auto named = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? std::optional<std::string>(value) : std::nullopt;
  };
  if (auto terminfo = named("TERMINFO")) directories.push_back(*terminfo);
  if (auto home = named("HOME")) directories.push_back(*home + "/.terminfo");
  bool systemListed = false;
  if (auto list = named("TERMINFO_DIRS")) {
    std::string_view rest = *list;
    for (;;) {
      const std::size_t colon = rest.find(':');
      const std::string_view one = rest.substr(0, colon);
      if (one.empty() && !systemListed) {
        // An empty entry stands for the system's own directories.
        directories.insert(directories.end(), std::begin(kSystemDirectories),
                           std::end(kSystemDirectories));
        systemListed = true;
      } else if (!one.empty()) {
        directories.emplace_back(one);
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  if (!systemListed)
    directories.insert(directories.end(), std::begin(kSystemDirectories),
                       std::end(kSystemDirectories));
  return directories;
}

TerminalDescription lookUpTerminalIn(const std::string& term,
                                     const std::vector<std::string>& directories) {
  // A name that could step out of the database's directories is none of its.
  if (term.empty() || term.find('/') != std::string::npos || term.front() == '.') return {};
  static constexpr char kHex[] = "0123456789abcdef";
  const auto first = static_cast<unsigned char>(term.front());
  const std::string byLetter = std::string(1, term.front()) + "/" + term;
  const std::string byHex = std::string{kHex[first >> 4], kHex[first & 15]} + "/" + term;
  for (const std::string& directory : directories) {
    for (const std::string* entry : {&byLetter, &byHex}) {
      bool exists = false;
      std::optional<std::string> bytes = readEntryFile(directory + "/" + *entry, exists);
      if (!exists) continue;
      // The first entry found decides: one that is no regular file, or is
      // not a readable entry, is no description at all.
      if (!bytes) return {};
      return parseCompiledEntry(*bytes).value_or(TerminalDescription{});
    }
  }
  return {};
}

TerminalDescription lookUpTerminal(const std::string& term) {
  return lookUpTerminalIn(term, terminalDescriptionDirectories());
}

bool addressesCursor(std::string_view term, const TerminalDescription& description) {
  if (term.empty() || term == "dumb") return false;
  switch (description.entry) {
    case TerminalDescription::Entry::unknown:
      return true;
    case TerminalDescription::Entry::hardcopy:
      return false;
    case TerminalDescription::Entry::found:
      break;
  }
  if (!description.cursorAddress) return false;
  const std::string_view cup = *description.cursorAddress;
  return cup.starts_with("\x1b[") || cup.starts_with("\x9b");
}

TerminalColours coloursOf(const TerminalDescription& description) {
  switch (description.entry) {
    case TerminalDescription::Entry::unknown:
      return TerminalColours::sixteen;
    case TerminalDescription::Entry::hardcopy:
      return TerminalColours::none;
    case TerminalDescription::Entry::found:
      break;
  }
  if (description.colours >= 16) return TerminalColours::sixteen;
  if (description.colours >= 8) return TerminalColours::eight;
  return TerminalColours::none;
}

}  // namespace kelvoma::platform
