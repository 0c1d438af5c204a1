#include "platform/posix/standard_stream.h"

#include "platform/posix/terminal.h"

namespace kelvoma::platform {

void PosixStream::write(std::string_view bytes) {
  if (!writeAll(fd_, bytes)) failed_ = true;
}

}  // namespace kelvoma::platform
