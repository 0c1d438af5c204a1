/*
 * Reopens a planned destination by name, then compares the open descriptor with the file recorded
 * in the plan, so a later rename cannot alter the answer. refusalOf interprets the fields
 * openJudged left, and linkIsThere checks a link without opening it.
 */
#include "command/judged_open.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "command/copy_outcome.h"
#include "command/open_descriptors.h"

namespace kelvoma::command {

JudgedOpen openJudged(const PlannedDestination& planned, int flags) {
  JudgedOpen opened;
  const bool followsLink = planned.nameIsLink && (planned.kind == DestinationKind::fifo ||
                                                  planned.kind == DestinationKind::device);
  // The open precedes the comparison, so a flag such as O_TRUNC would act on a file not yet
  // matched.
  opened.file = Descriptor(openWithoutDescriptorLinks(planned.directory.get(), planned.name,
                                                      followsLink ? flags : flags | O_NOFOLLOW, 0));
  if (!opened.file.valid()) {
    opened.error = errno;
    return opened;
  }
  if (fstat(opened.file.get(), &opened.status) != 0) {
    opened.statFailed = true;
    opened.file.reset();
  } else if (!sameFile(opened.status, planned.existing)) {
    // Another file took its name since it was found.
    opened.file.reset();
  }
  return opened;
}

CopyOutcome refusalOf(const JudgedOpen& opened) {
  // With neither error nor statFailed set, a mismatch is what remains.
  if (opened.error != 0) return destinationOutcome(opened.error);
  return opened.statFailed ? CopyOutcome::writeFault : CopyOutcome::accessDenied;
}

bool linkIsThere(const PlannedDestination& planned) {
  struct stat now;
  return fstatat(planned.linkDirectory.get(), planned.linkName.c_str(), &now,
                 AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(now.st_mode) && sameFile(now, planned.link);
}

}  // namespace kelvoma::command
