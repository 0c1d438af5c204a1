// The standard printer, the target of the print echo.
#pragma once

#include <string>
#include <string_view>

#include "platform/error_numbers.h"

namespace kelvoma::platform {

class Printer {
 public:
  virtual ~Printer() = default;
  /// Sends bytes to the printer; starts the spooler on first use.
  virtual ErrorNumber write(std::string_view bytes) = 0;
  /// Ends the print job, if one was started, and gives the spooler's
  /// answer: 0 when it took the job, an error number when it refused it
  /// (no printer, no scheduler) or the job failed.
  virtual ErrorNumber close() = 0;
  /// After a close that refused the job: the spooler's own words, as it
  /// wrote them (bytes not yet made safe to show), or nothing.
  virtual std::string refusal() { return {}; }
};

}  // namespace kelvoma::platform
