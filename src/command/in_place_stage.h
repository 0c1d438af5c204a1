// The stage of a file written in place: the new content goes first to an
// unnamed file of its own, and only once it is whole, and its room in the
// destination is reserved, is it written over the old content, so that a full
// disk, a file size limit or a failed read leave the old file as it was.
#pragma once

#include <sys/types.h>

#include "command/descriptor.h"
#include "common/copy_fault.h"

namespace kelvoma::command {

/// An unnamed file, open for reading and writing, that holds the new content
/// of a file written in place until it is whole: in the temporary directory
/// (so that it takes no room from the destination's file system), else in
/// the destination's own directory. Not valid when neither has one.
Descriptor makeStage(int destinationDirectory);

/// ok when `length` bytes will fit in the file `fd` written in place from
/// its start: the process's file size limit allows them, and the room is
/// reserved (or, where the file system reserves none, free).
CopyOutcome reserveRoom(int fd, off_t length);

/// Writes the `length` bytes of `stage` over the file `fd` from its start
/// and cuts it to that length (the caller flushes it); false with errno set.
bool writeOver(int fd, int stage, off_t length);

}  // namespace kelvoma::command
