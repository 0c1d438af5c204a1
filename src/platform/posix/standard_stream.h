// Standard output and standard error as plain streams, for what kelvoma
// writes when it makes no run (the usage and version texts, usage errors and
// the list check), and the locale's character set. Neither opens or changes
// the terminal.
#pragma once

#include <string_view>

#include "platform/standard_output.h"

namespace kelvoma::platform {

/// Writes to a descriptor of its own (1 or 2) and notes whether every write
/// went through.
class PosixStream final : public StandardOutput {
 public:
  explicit PosixStream(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override;
  bool failed() const { return failed_; }

 private:
  int fd_;
  bool failed_ = false;
};

/// Whether the locale of the environment (LC_ALL, LC_CTYPE, LANG) uses UTF-8.
bool localeUsesUtf8();

}  // namespace kelvoma::platform
