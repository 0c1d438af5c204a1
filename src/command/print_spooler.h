// The print spooler that PRN and LPT1 to LPT3 stand for: `lp`, found on PATH,
// which takes a job on its standard input.
#pragma once

#include <sys/types.h>

#include "command/descriptor.h"

namespace kelvoma::command {

/// True when the print spooler `lp` is found on PATH, as PrintJob starts it.
bool spoolerFound();

/// One job of the print spooler: started with its input from a pipe and its
/// own output thrown away, fed through descriptor(), and either finished
/// (the pipe closed and the spooler waited for) or cancelled: a copy that
/// fails is not printed in part.
class PrintJob {
 public:
  PrintJob() = default;
  ~PrintJob() { cancel(); }
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

  /// Starts the spooler; false with errno set.
  bool start();
  bool started() const { return spooler_ >= 0; }
  /// The pipe's write end.
  int descriptor() const { return input_.get(); }
  /// Closes the pipe and waits for the spooler; true when the pipe closed
  /// cleanly and the spooler took the job (ended with status 0).
  bool finish();
  /// Stops the spooler and waits for it; nothing when none was started.
  void cancel();

 private:
  Descriptor input_;
  pid_t spooler_ = -1;
};

}  // namespace kelvoma::command
