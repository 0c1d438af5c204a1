// The preview of a copy's names on Windows, for kelvoma --check: the names
// as cmd.exe's copy reads them (platform/windows/cmd_copy_line.h), then what
// the file system says of them, with read-only calls only: the attributes,
// a search for a name with wildcards, an open for reading of each source,
// and opens without access (which wait for no other end of a pipe) that tell
// what kind of file a name with attributes is and which file it is, each
// closed at once; a name that is there without attributes or such an open
// (wine's FIFOs and devices) is no file a copy can be counted on. The
// file system matches the names without regard to case. A copy that cmd.exe
// refuses, or that leaves no copy behind, is never told as one that can run:
// a device (NUL, CON, COM1, ...; a pipe or a character device of the system,
// as wine shows a FIFO and /dev/null) as a source or as the file written; a
// source that is the file the copy writes, by any name (case, ".\\", its own
// directory as the destination, a hard link; only the first part of a join
// may be, which the join then appends to); a destination written with
// wildcards, with a byte no file name takes, or as "". Includes no system
// header.
#pragma once

#include "platform/copy_preview.h"

namespace kelvoma::platform {

class WindowsCopyPreviewer final : public CopyPreviewer {
 public:
  CopyPreview preview(std::string_view command) override;
  std::string interpreterName() const override { return "cmd.exe"; }
  bool readsCmdOperators() const override { return true; }
};

}  // namespace kelvoma::platform
