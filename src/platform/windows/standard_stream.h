// Standard output and standard error as plain streams, for what kelvoma
// writes when it makes no run (the usage and version texts, usage errors and
// the list check), and the console's character set. Neither changes the
// console. Includes no system header.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/standard_output.h"

namespace kelvoma::platform {

/// Writes the bytes unchanged to a standard handle and notes whether every
/// write went through.
class WindowsStream final : public StandardOutput {
 public:
  enum class Which : std::uint8_t { output, errors };
  explicit WindowsStream(Which which) : which_(which) {}
  void write(std::string_view bytes) override;
  bool failed() const { return failed_; }

 private:
  Which which_;
  bool failed_ = false;
};

/// Writes all of `bytes` to standard output or standard error; false when the
/// handle is missing or a write does not go through. The one write loop of
/// the backend's standard handles.
bool writeToStandardHandle(WindowsStream::Which which, std::string_view bytes);

/// Whether the console writes its output as UTF-8 (code page 65001).
bool consoleOutputIsUtf8();

}  // namespace kelvoma::platform
