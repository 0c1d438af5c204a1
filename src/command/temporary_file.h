// The named temporary file of a replace on a file system without unnamed
// files, and its removal when a signal ends the copy.
#pragma once

#include <signal.h>

#include <string>

namespace kelvoma::command {

/// A fresh name for a temporary file: ".kelvoma-copy-" and 8 hex digits.
std::string temporaryName();

/// Holds back every signal that could end the process (all but SIGKILL)
/// while a temporary name changes hands, so that the handler never removes a
/// name that is not ours, and a signal never comes between the naming of a
/// new file and its rename.
class SignalBlock {
 public:
  SignalBlock();
  ~SignalBlock();
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t previous_;
};

/// The cleanup handlers, on every signal that would end the process (but
/// SIGKILL), installed while a named temporary file exists. A signal that was
/// ignored when the interpreter started stays ignored.
class CleanupHandlers {
 public:
  CleanupHandlers() = default;
  ~CleanupHandlers() { restore(); }
  CleanupHandlers(const CleanupHandlers&) = delete;
  CleanupHandlers& operator=(const CleanupHandlers&) = delete;

  void install();
  void restore();

 private:
  static constexpr int kSignals = 65;  ///< indexed by signal number
  struct sigaction saved_[kSignals] = {};
  bool replaced_[kSignals] = {};
};

/// The named temporary file `name` in `directory` is removed if a cleanup
/// signal ends the process; call with the signals blocked.
void notePending(int directory, const std::string& name);
/// No temporary file is pending any more; call with the signals blocked.
void forgetPending();

}  // namespace kelvoma::command
