// The destination of a copy written as it was planned (destination_plan.h).
//
// A replaced file: the data goes to an unnamed new file in the destination's
// directory (a named one where the file system has no unnamed files), which
// receives the old file's owner, group, extended attributes, ACL and mode, is
// flushed, and only then takes the destination's name. A failure or an
// interruption leaves the old file or the new one, whole. A file written in
// place receives the data in an unnamed file first; once that is whole and
// the room for it is reserved (or, where the file system reserves none,
// free), it is written over the old content, cut to its length and flushed:
// only an end of the process on the way (SIGKILL) leaves it part written.
// An open descriptor, a device, a FIFO and a DOS device receive the data
// where they are.
#pragma once

#include <sys/stat.h>

#include <memory>

#include "command/copy_outcome.h"
#include "command/destination_plan.h"

namespace kelvoma::command {

/// The file a copy writes, as planned. open() opens it for writing (and
/// refuses a file that is no longer the one planned), start() makes the new
/// file; the data goes to descriptor(); finish() writes a file in place;
/// commit() makes it the destination. Without finish() and commit() nothing
/// is changed (but for what a device, a FIFO or a descriptor was given).
class Destination {
 public:
  explicit Destination(PlannedDestination& planned);
  ~Destination();
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;

  CopyOutcome open();
  /// True when commit() would replace a regular file that is there now.
  bool replacesExisting() const;
  /// True when that file is the file `status`.
  bool replacesFile(const struct stat& status) const;
  /// True when the data is written where the destination is (a file
  /// written in place, a device, a FIFO, an open descriptor, a DOS device),
  /// so that it is never replaced.
  bool writesInPlace() const;
  /// True when what was written can be read back from descriptor(): a new
  /// file, or a file written in place that could be opened for reading too.
  bool readsBack() const;
  /// Makes the new file, after open() and before the data is written.
  CopyOutcome start();
  /// In place of start(), for a file written in place that is the join's
  /// first part (PlannedDestination::keepsFirstPart): that part stays (up to
  /// its first Ctrl-Z when `text`) and the data goes after it. What the join
  /// drops past it is put back if the copy is not committed.
  CopyOutcome startAfterFirstPart(bool text);
  /// Where the data written after the kept first part starts.
  off_t firstPartEnd() const;
  int descriptor() const;
  /// After the data is written and before it is read back: a file written
  /// in place receives what was written, when it will fit, else it is kept.
  CopyOutcome finish();
  CopyOutcome commit();

  struct State;

 private:
  PlannedDestination& planned_;
  std::unique_ptr<State> state_;
};

}  // namespace kelvoma::command
