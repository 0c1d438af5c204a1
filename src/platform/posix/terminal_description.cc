#include "platform/posix/terminal_description.h"

#ifdef KELVOMA_HAVE_TERMINFO
#include <curses.h>
#include <term.h>
#endif

namespace kelvoma::platform {

TerminalDescription lookUpTerminal(const std::string& term, int fd) {
  TerminalDescription description;
#ifdef KELVOMA_HAVE_TERMINFO
  if (term.empty()) return description;
  int status = 0;
  // With a status to fill in, setupterm reports nothing on standard error.
  if (setupterm(term.c_str(), fd, &status) != OK) {
    if (status == 1) description.entry = TerminalDescription::Entry::hardcopy;
    return description;
  }
  description.entry = TerminalDescription::Entry::found;
  char name[] = "cup";
  const char* cup = tigetstr(name);
  // (char*)-1 is how tigetstr says "not a string capability".
  if (cup != nullptr && cup != reinterpret_cast<char*>(-1))  // NOLINT(performance-no-int-to-ptr)
    description.cursorAddress = cup;
  del_curterm(cur_term);
#else
  (void)term;
  (void)fd;
#endif
  return description;
}

bool addressesCursor(std::string_view term, const TerminalDescription& description) {
  if (term.empty() || term == "dumb") return false;
  switch (description.entry) {
    case TerminalDescription::Entry::unknown:
      return true;
    case TerminalDescription::Entry::hardcopy:
      return false;
    case TerminalDescription::Entry::found:
      break;
  }
  if (!description.cursorAddress) return false;
  const std::string_view cup = *description.cursorAddress;
  return cup.starts_with("\x1b[") || cup.starts_with("\x9b");
}

}  // namespace kelvoma::platform
