#include "platform/windows/copy_preview.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/windows/wide_text.h"

namespace kelvoma::platform {
namespace {

/// A name of the command, or the '+' that joins two.
struct Word {
  std::string text;
  bool join = false;
  bool quoted = false;
};

std::vector<Word> splitWords(std::string_view arguments) {
  std::vector<Word> words;
  Word current;
  bool inWord = false;
  bool inQuotes = false;
  auto finish = [&] {
    if (inWord) words.push_back(std::move(current));
    current = Word{};
    inWord = false;
  };
  for (char byte : arguments) {
    if (byte == '"') {
      inWord = true;
      current.quoted = true;
      inQuotes = !inQuotes;
    } else if (!inQuotes && (byte == ' ' || byte == '\t')) {
      finish();
    } else if (!inQuotes && byte == '+') {
      finish();
      words.push_back({"+", true, false});
    } else {
      inWord = true;
      current.text += byte;
    }
  }
  finish();
  return words;
}

std::string oemFromWide(const std::wstring& text) {
  if (text.empty()) return {};
  int length = WideCharToMultiByte(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0)
    WideCharToMultiByte(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                        length, nullptr, nullptr);
  return bytes;
}

/// %NAME% of a variable that is set becomes its value, inside quotes too;
/// one that is not set stays as written, as on cmd.exe's command line.
std::string expandVariables(std::string_view command) {
  std::string expanded;
  for (std::size_t at = 0; at < command.size();) {
    std::size_t close = command[at] == '%' ? command.find('%', at + 1) : std::string_view::npos;
    if (close == std::string_view::npos || close == at + 1) {
      expanded += command[at++];
      continue;
    }
    std::string_view name = command.substr(at + 1, close - at - 1);
    std::wstring wideName = wideFromOem(name);
    DWORD length = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    std::wstring value(length, L'\0');
    if (length == 0 || GetEnvironmentVariableW(wideName.c_str(), value.data(), length) >= length) {
      expanded += command.substr(at, close - at + 1);
    } else {
      value.resize(length - 1);
      expanded += oemFromWide(value);
    }
    at = close + 1;
  }
  return expanded;
}

bool isOperator(char byte) { return byte == '&' || byte == '|' || byte == '<' || byte == '>'; }

/// The copy command as cmd.exe's own parse of the line hands it to copy.
/// Outside double quotes a caret takes the byte after it as itself; '&' and
/// '|' end the copy's command (what follows is another command, not looked
/// at); a redirection ('<', '>', '>>', with a handle digit before it and an
/// "&N" or a file name after it) is no word of the copy.
std::string asCmdHandsItOn(std::string_view command) {
  std::string line = expandVariables(command);
  std::string kept;
  bool inQuotes = false;
  for (std::size_t at = 0; at < line.size(); ++at) {
    char byte = line[at];
    if (byte == '"') {
      inQuotes = !inQuotes;
      kept += byte;
    } else if (inQuotes) {
      kept += byte;
    } else if (byte == '^') {
      if (at + 1 < line.size()) kept += line[++at];
    } else if (byte == '&' || byte == '|') {
      break;
    } else if (byte == '<' || byte == '>') {
      // "2>": the digit names a handle when a word of its own.
      std::size_t size = kept.size();
      if (size > 0 && kept[size - 1] >= '0' && kept[size - 1] <= '9' &&
          (size == 1 || kept[size - 2] == ' ' || kept[size - 2] == '\t'))
        kept.pop_back();
      if (byte == '>' && at + 1 < line.size() && line[at + 1] == '>') ++at;
      if (at + 2 < line.size() && line[at + 1] == '&' && line[at + 2] >= '0' &&
          line[at + 2] <= '9') {
        at += 2;
      } else {
        // The file name: blanks before it, then up to a blank or an
        // operator outside quotes.
        while (at + 1 < line.size() && (line[at + 1] == ' ' || line[at + 1] == '\t')) ++at;
        bool nameQuoted = false;
        while (at + 1 < line.size()) {
          char next = line[at + 1];
          if (!nameQuoted && (next == ' ' || next == '\t' || isOperator(next))) break;
          if (next == '"') nameQuoted = !nameQuoted;
          if (!nameQuoted && next == '^') ++at;
          ++at;
        }
      }
      kept += ' ';
    } else {
      kept += byte;
    }
  }
  return kept;
}

bool knownSwitch(std::string_view word) {
  std::string upper;
  for (char c : word.substr(1)) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  for (const char* known : {"A", "B", "V", "Y", "-Y", "D", "N", "Z", "L"})
    if (upper == known) return true;
  return false;
}

bool hasWildcards(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

/// The directory part of `name` as written ("." for a bare name), and the
/// last component.
std::string directoryOf(const std::string& name) {
  std::size_t cut = name.find_last_of("\\/");
  if (cut == std::string::npos) {
    if (name.size() >= 2 && name[1] == ':') return name.substr(0, 2);
    return std::string(1, '.');
  }
  if (cut == 0 || (cut == 2 && name[1] == ':')) return name.substr(0, cut + 1);
  return name.substr(0, cut);
}

std::string lastComponent(const std::string& name) {
  std::size_t cut = name.find_last_of("\\/:");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

DWORD attributesOf(const std::string& name) {
  return GetFileAttributesW(wideFromOem(name).c_str());
}

bool isDirectory(const std::string& name) {
  DWORD attributes = attributesOf(name);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

CopyPreview::Source sourceState(const std::string& name) {
  const std::wstring wide = wideFromOem(name);
  if (hasWildcards(name)) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(wide.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return CopyPreview::Source::missing;
    bool anyFile = false;
    do anyFile = anyFile || !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    while (!anyFile && FindNextFileW(search, &found));
    FindClose(search);
    return anyFile ? CopyPreview::Source::found : CopyPreview::Source::missing;
  }
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD code = GetLastError();
    return code == ERROR_ACCESS_DENIED ? CopyPreview::Source::unreadable
                                       : CopyPreview::Source::missing;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return CopyPreview::Source::unreadable;
  // Opened for reading as the copy opens it, and closed at once.
  SECURITY_ATTRIBUTES notInherited{sizeof notInherited, nullptr, FALSE};
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &notInherited,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return CopyPreview::Source::unreadable;
  CloseHandle(file);
  return CopyPreview::Source::found;
}

/// Whether the file the copy writes can be written: it is not a directory
/// or read-only, and its directory exists.
CopyPreview::Target targetState(CopyPreview& preview) {
  DWORD attributes = attributesOf(preview.targetName);
  if (attributes != INVALID_FILE_ATTRIBUTES)
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
               ? CopyPreview::Target::notWritable
               : CopyPreview::Target::writable;
  return isDirectory(preview.targetDirectory) ? CopyPreview::Target::writable
                                              : CopyPreview::Target::directoryMissing;
}

}  // namespace

CopyPreview WindowsCopyPreviewer::preview(std::string_view command) {
  CopyPreview preview;
  const std::string handedOn = asCmdHandsItOn(command);
  // The command is "copy " and the rest; the verb itself is no name.
  std::string_view arguments = handedOn;
  std::size_t start = arguments.find_first_not_of(" \t");
  if (start != std::string_view::npos) arguments.remove_prefix(start);
  if (arguments.size() >= 4) arguments.remove_prefix(4);

  // Names, each a group of sources joined by '+'; the switches looked at.
  std::vector<std::vector<std::string>> groups;
  bool joinPending = false;
  for (const Word& word : splitWords(arguments)) {
    if (word.join) {
      joinPending = !groups.empty();
      continue;
    }
    if (!word.quoted && !word.text.empty() && word.text.front() == '/') {
      if (!knownSwitch(word.text)) {
        preview.names = CopyPreview::Names::invalidSwitch;
        preview.word = word.text;
        return preview;
      }
      continue;
    }
    if (joinPending)
      groups.back().push_back(word.text);
    else
      groups.push_back({word.text});
    joinPending = false;
    if (groups.size() > 2) {
      preview.names = CopyPreview::Names::tooMany;
      preview.word = word.text;
      return preview;
    }
  }
  if (groups.empty()) {
    preview.names = CopyPreview::Names::none;
    return preview;
  }

  const std::vector<std::string>& sources = groups.front();
  for (const std::string& source : sources) {
    CopyPreview::Source state = sourceState(source);
    if (state != CopyPreview::Source::found) {
      preview.source = state;
      preview.sourceName = source;
      break;
    }
  }
  if (preview.sourceName.empty()) preview.sourceName = sources.front();

  // The file the copy writes: the destination, the source's name in the
  // destination directory, or in the current directory without a
  // destination (a join then goes to its first part).
  const bool join = sources.size() > 1;
  std::optional<std::string> destination;
  if (groups.size() == 2) destination = groups.back().front();
  if (!destination && join) destination = sources.front();
  const std::string entry = lastComponent(sources.front());
  if (!destination) {
    preview.targetDirectory = std::string(1, '.');
    preview.targetName = entry;
  } else if (isDirectory(*destination)) {
    preview.targetDirectory = *destination;
    preview.targetName =
        *destination +
        (isSeparator(destination->back()) || destination->back() == ':' ? "" : "\\") + entry;
  } else if (isSeparator(destination->back())) {
    preview.targetDirectory = *destination;
    preview.targetName = *destination;
    preview.target = CopyPreview::Target::directoryMissing;
    return preview;
  } else {
    preview.targetDirectory = directoryOf(*destination);
    preview.targetName = *destination;
  }
  // A name with wildcards is a pattern, not a file the copy writes under
  // that name: only its directory is looked at.
  if (hasWildcards(preview.targetName)) {
    preview.target = isDirectory(preview.targetDirectory) ? CopyPreview::Target::writable
                                                          : CopyPreview::Target::directoryMissing;
    return preview;
  }
  preview.target = targetState(preview);
  return preview;
}

}  // namespace kelvoma::platform
