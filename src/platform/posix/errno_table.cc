#include "platform/posix/errno_table.h"

#include <cerrno>

namespace kelvoma::platform {

ErrorNumber openErrorNumber(int errnum) {
  switch (errnum) {
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kPathFileAccessError;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Compiled only where the two constants differ, since duplicate case values are an error.
    case EWOULDBLOCK:
#endif
    case ETXTBSY:
      return kPermissionDenied;  // a lock
    case ENOMEM:
      return kOutOfMemory;
    case EIO:
      return kDeviceIoError;
    case ENXIO:
    case ENODEV:
      return kDeviceUnavailable;
    default:
      return kFileNotFound;  // ENOENT, EMFILE, ENFILE and the rest
  }
}

ErrorNumber readErrorNumber(int errnum) {
  switch (errnum) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return kPermissionDenied;
    case EIO:
      return kDeviceIoError;
    case ENOMEM:
      return kOutOfMemory;
    default:
      return kPathFileAccessError;  // EISDIR among them: a directory named like the list file
  }
}

ErrorNumber startErrorNumber(int errnum) {
  // EAGAIN counts as a shortage here, as fork() reports it, not as a lock.
  return errnum == ENOMEM || errnum == EAGAIN ? kOutOfMemory : kIllegalFunctionCall;
}

// The argument is ignored, so even 0 yields an error.
ErrorNumber printerErrorNumber(int /*errnum*/) { return kDeviceIoError; }

ErrorNumber directoryErrorNumber(int errnum) {
  switch (errnum) {
    case EACCES:
    case EPERM:
      return kPathFileAccessError;
    case ENOMEM:
      return kOutOfMemory;
    case EIO:
      return kDeviceIoError;
    default:
      return kPathNotFound;  // ENOENT, ENOTDIR, ELOOP, ENAMETOOLONG
  }
}

}  // namespace kelvoma::platform
