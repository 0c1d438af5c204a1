// The preview of a copy's names on Windows, for kelvoma --check: the names
// as cmd.exe's copy reads them (platform/windows/cmd_copy_line.h), then what
// the file system says of them, with read-only calls only: the attributes,
// a search for a name with wildcards, an open for reading of each source
// and an open without access of the files a copy could write onto itself,
// each closed at once. The file system matches the names without regard to
// case. A copy cmd.exe refuses or that copies nothing is never told as one
// that can run: a device (NUL, CON, COM1, ...; a pipe or a character device
// of the system, which is what wine shows a FIFO and /dev/null as) as a
// source or as the file written, a source that is the file the copy writes (by any name: case,
// ".\\", its own directory as the destination, a hard link; only the first
// part of a join may be, which the join then appends to), a destination
// written with wildcards or as "". Includes no system header.
#pragma once

#include "platform/copy_preview.h"

namespace kelvoma::platform {

class WindowsCopyPreviewer final : public CopyPreviewer {
 public:
  CopyPreview preview(std::string_view command) override;
  std::string interpreterName() const override { return "cmd.exe"; }
};

}  // namespace kelvoma::platform
