// A stand-in for the file-system preview of a copy's names: the command is
// split at blanks and tabs, the sources it knows are found, and the target
// is as the test sets it. It keeps every command it was asked about.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/copy_preview.h"

namespace kelvoma::testing {

class FakeCopyPreviewer : public platform::CopyPreviewer {
 public:
  std::set<std::string, std::less<>> sources;
  std::set<std::string, std::less<>> unreadable;
  platform::CopyPreview::Target target = platform::CopyPreview::Target::writable;
  std::string targetDirectory = ".";
  std::vector<std::string> commands;

  platform::CopyPreview preview(std::string_view command) override {
    commands.emplace_back(command);
    std::vector<std::string> words;
    std::string word;
    for (char c : std::string(command) + ' ') {
      if (c != ' ' && c != '\t') {
        word += c;
      } else if (!word.empty()) {
        words.push_back(word);
        word.clear();
      }
    }
    platform::CopyPreview preview;
    if (words.size() < 2) {
      preview.names = platform::CopyPreview::Names::none;
      return preview;
    }
    if (words.size() > 3) {
      preview.names = platform::CopyPreview::Names::tooMany;
      return preview;
    }
    preview.sourceName = words[1];
    if (unreadable.contains(words[1]))
      preview.source = platform::CopyPreview::Source::unreadable;
    else if (!sources.contains(words[1]))
      preview.source = platform::CopyPreview::Source::missing;
    preview.target = target;
    preview.targetName = words.size() == 3 ? words[2] : words[1];
    preview.targetDirectory = targetDirectory;
    return preview;
  }
};

}  // namespace kelvoma::testing
