// The printer on POSIX: the print echo goes down a pipe to `lp`, started on
// the first byte in a process group of its own, as text in the locale's
// character set.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/cp437.h"
#include "platform/posix/locale_glyphs.h"
#include "platform/printer.h"

namespace kelvoma::platform {

class PosixPrinter final : public Printer {
 public:
  ~PosixPrinter() override { close(); }
  ErrorNumber write(std::string_view bytes) override;
  ErrorNumber close() override;
  std::string refusal() override { return refusal_; }

 private:
  int pipeFd_ = -1;
  /// The read end of the spooler's standard error.
  int wordsFd_ = -1;
  std::string refusal_;
  pid_t spooler_ = -1;
  /// The spooler closed its end before it took the whole job.
  bool spoolerLeft_ = false;
  GlyphTable glyphs_ = localeGlyphs();
};

}  // namespace kelvoma::platform
