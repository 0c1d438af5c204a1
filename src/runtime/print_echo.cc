#include "runtime/print_echo.h"

#include "runtime/errors.h"

namespace kelvoma {

void PrintEcho::write(std::string_view bytes) {
  if (!on_ || !stdoutIsConsole_) return;
  ErrorNumber error = printer_.write(bytes);
  if (error != 0) {
    display_.flush();  // what was shown up to here stays shown
    raiseError(error);
  }
}

}  // namespace kelvoma
