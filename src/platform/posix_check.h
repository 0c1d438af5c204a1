// The POSIX services of kelvoma's paths that make no run (the usage and
// version texts and --check): standard output and standard error as plain
// streams, the locale's character set, and the preview of a copy's names.
// None of them opens or changes the terminal.
#pragma once

#include <string_view>

#include "platform/copy_preview.h"
#include "platform/platform.h"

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

/// Finds the names of a copy command as kelvoma-command does: the command
/// split into words, each name matched without regard to case, a backslash
/// taken as a slash. Looks only, with the rights of the process.
class PosixCopyPreviewer final : public CopyPreviewer {
 public:
  CopyPreview preview(std::string_view command) override;
};

/// Whether the locale of the environment (LC_ALL, LC_CTYPE, LANG) uses UTF-8.
bool localeUsesUtf8();

}  // namespace kelvoma::platform
