// The controlling terminal on POSIX: the descriptor the display draws on
// (standard output when it is a terminal, else /dev/tty when it opens), the
// one keys, settings and cursor reports come from (/dev/tty, else standard
// input when it is a terminal), the terminal's size, and whether it can
// place its cursor (TERM and the terminal's description). Also standard
// output itself, and the descriptor helpers the terminal services share.
#pragma once

#include <string_view>

#include "platform/standard_output.h"

namespace kelvoma::platform {

class PosixTerminal {
 public:
  /// Opens /dev/tty and tells the end guard which descriptors to put back.
  PosixTerminal();
  ~PosixTerminal();
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  const TerminalFacts& facts() const { return facts_; }
  int displayFd() const { return displayFd_; }  ///< -1: nothing to draw on
  int keysFd() const { return keysFd_; }        ///< -1: no terminal to read

 private:
  int ttyFd_ = -1;
  int displayFd_ = -1;
  int keysFd_ = -1;
  TerminalFacts facts_;
};

class PosixStandardOutput : public StandardOutput {
 public:
  void write(std::string_view bytes) override;
};

/// Writes all of `bytes` to `fd`, through interruptions. A failed write is
/// not reported: the output goes on without it.
void writeAll(int fd, std::string_view bytes);
/// The bytes that can be read from the terminal `fd` now.
int queuedBytes(int fd);

}  // namespace kelvoma::platform
