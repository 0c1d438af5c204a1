// The bytes of the list as the check's reader gets them: the line ends a run
// does not take as line ends, and a byte-order mark at the start.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace kelvoma {

/// Passes every call on to the real files and looks at the bytes the reader
/// gets, up to the first 26 (the end of the data): the line ends the reader
/// does not take as line ends, and a byte-order mark at the start.
class ByteWatch final : public platform::Files {
 public:
  explicit ByteWatch(platform::Files& files) : files_(files) {}

  platform::OpenResult openForReading(std::string_view name) override {
    return files_.openForReading(name);
  }
  platform::ReadResult read(int handle, std::span<std::uint8_t> into) override {
    platform::ReadResult result = files_.read(handle, into);
    if (result.error == 0) look(into.first(result.count));
    return result;
  }
  platform::ErrorNumber close(int handle) override { return files_.close(handle); }

  /// LF bytes that do not come directly after a CR.
  std::uint64_t loneLineFeeds() const { return loneLineFeeds_; }
  /// "UTF-8", "UTF-16" or null: the byte-order mark the data starts with.
  const char* byteOrderMark() const;

 private:
  void look(std::span<const std::uint8_t> bytes);

  platform::Files& files_;
  std::vector<std::uint8_t> start_;
  std::uint64_t loneLineFeeds_ = 0;
  int previous_ = -1;
  bool ended_ = false;
};

}  // namespace kelvoma
