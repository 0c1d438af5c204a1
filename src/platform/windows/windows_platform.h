// The Windows backend put together for one run: every service of the
// platform interfaces on the console, the file system, the print spooler
// and CreateProcessW. Only this header is seen outside the backend, and it
// includes no system header.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace kelvoma::platform {

class WindowsPlatform {
 public:
  /// Puts the console control handler (the end guard) in place.
  WindowsPlatform();
  ~WindowsPlatform();
  WindowsPlatform(const WindowsPlatform&) = delete;
  WindowsPlatform& operator=(const WindowsPlatform&) = delete;
  Platform& platform();

 private:
  struct Services;
  std::unique_ptr<Services> services_;
};

}  // namespace kelvoma::platform
