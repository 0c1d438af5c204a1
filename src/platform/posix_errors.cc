#include "platform/posix_errors.h"

#include <cerrno>

namespace kelvoma::platform {

ErrorNumber openErrorNumber(int errnum) {
  switch (errnum) {
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return 76;  // Path not found
    case EACCES:
    case EPERM:
    case EISDIR:
      return 75;  // Path/File access error
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case ETXTBSY:
      return 70;  // Permission denied: a lock
    case ENOMEM:
      return 7;  // Out of memory
    case EIO:
      return 57;  // Device I/O error
    case ENXIO:
    case ENODEV:
      return 68;  // Device unavailable
    default:
      return 53;  // File not found: ENOENT, EMFILE, ENFILE and the rest
  }
}

ErrorNumber readErrorNumber(int errnum) {
  switch (errnum) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return 70;
    case EIO:
      return 57;
    case ENOMEM:
      return 7;
    default:
      return 75;  // EISDIR among them: a directory named like the list file
  }
}

ErrorNumber startErrorNumber(int errnum) {
  return errnum == ENOMEM || errnum == EAGAIN ? 7 : 5;  // Out of memory : Illegal function call
}

ErrorNumber printerErrorNumber(int /*errnum*/) { return 57; }

}  // namespace kelvoma::platform
