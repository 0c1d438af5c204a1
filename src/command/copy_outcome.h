// What a copy comes to: copied, or the reason it was refused or failed, and
// how a system error of each kind of operation reads as one of them.
#pragma once

#include <cstdint>

namespace kelvoma::command {

enum class CopyOutcome : std::uint8_t {
  copied,
  sourceNotFound,
  sourceAmbiguous,  ///< several entries fit the source without regard to case
  sourceNotFile,    ///< the source is a device, a FIFO or a socket
  pathNotFound,     ///< the destination's directory does not exist
  destinationAmbiguous,
  invalidPath,  ///< a name too long, a loop of links, a NUL byte
  accessDenied,
  ontoItself,
  notReady,     ///< a FIFO with no reader, a socket
  mountedFile,  ///< the destination is a mount point and cannot be replaced
  diskFull,
  writeProtected,  ///< the destination is on a read-only file system
  readFault,
  writeFault,
  invalidDrive,  ///< a name is on a drive that is not mapped
  verifyFailed,  ///< the new content read back is not what was written
  declined,      ///< the user chose not to replace the destination
};

/// The outcome of a failed open of a source.
CopyOutcome sourceOpenOutcome(int error);
/// The outcome of a failed operation on the destination or its directory.
CopyOutcome destinationOutcome(int error);

}  // namespace kelvoma::command
