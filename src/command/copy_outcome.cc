/*
 * Maps errno values to copy outcomes through two tables, because the same number reads differently
 * on each side: ENXIO gives sourceNotFile for a source but notReady for a destination.
 */
#include "command/copy_outcome.h"

#include <cerrno>

namespace kelvoma::command {

CopyOutcome sourceOpenOutcome(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return CopyOutcome::accessDenied;
    case EIO:
    case ENOMEM:
    case EMFILE:
    case ENFILE:
      return CopyOutcome::readFault;
    case ENXIO:
      return CopyOutcome::sourceNotFile;
    // ENOENT and ENOTDIR land here, and so does ELOOP, which the destination table reports as
    // invalidPath.
    default:
      return CopyOutcome::sourceNotFound;
  }
}

CopyOutcome destinationOutcome(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
      return CopyOutcome::accessDenied;
    case EROFS:
      return CopyOutcome::writeProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return CopyOutcome::diskFull;
    case ENOENT:
    case ENOTDIR:
      return CopyOutcome::pathNotFound;
    case ELOOP:
    case ENAMETOOLONG:
      return CopyOutcome::invalidPath;
    case ENXIO:
      return CopyOutcome::notReady;
    case EBUSY:
      return CopyOutcome::mountedFile;
    // EIO and other unlisted errors count as a failed write.
    default:
      return CopyOutcome::writeFault;
  }
}

}  // namespace kelvoma::command
