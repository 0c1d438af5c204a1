// The print echo on Windows goes to the system's default printer through the
// print spooler, as raw data (the bytes as the console printed them), in
// one print job started on the first echoed byte and ended at the end of the
// program; the spooler's library (winspool.drv, from the system's directory)
// is loaded then too, never at the program's start. No default printer, a
// spooler that refuses the job or cannot be loaded, or a write that fails
// give 57 "Device I/O error".
#pragma once

#include <windows.h>

#include "platform/printer.h"

namespace kelvoma::platform {

class SpoolerPrinter final : public Printer {
 public:
  ~SpoolerPrinter() override { close(); }
  ErrorNumber write(std::string_view bytes) override;
  ErrorNumber close() override;

 private:
  ErrorNumber startJob();

  HANDLE printer_ = nullptr;
  bool inJob_ = false;
};

}  // namespace kelvoma::platform
