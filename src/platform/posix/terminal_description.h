// What the terminal can do, as its description in the terminfo database
// says: whether kelvoma may draw on it with ECMA-48 control sequences, or
// must write plain lines because it cannot place the cursor that way, and
// how many colours it shows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/posix/ansi_display.h"

namespace kelvoma::platform {

/// A terminal's entry in the description database, as far as it matters.
struct TerminalDescription {
  enum class Entry {
    found,     ///< the database describes the terminal
    hardcopy,  ///< a printing terminal
    unknown,   ///< no entry for the name, or no database at all
  };
  Entry entry = Entry::unknown;
  /// The cursor addressing string ("cup"), when the entry has one.
  std::optional<std::string> cursorAddress;
  /// The number of colours ("colors"); 0 when the entry gives none.
  int colours = 0;
};

/// Looks the terminal `term` up in the terminfo database, for the terminal
/// open on `fd`. Without terminfo support everything is unknown.
TerminalDescription lookUpTerminal(const std::string& term, int fd);

/// Whether a terminal named `term` (empty: TERM unset or empty) with
/// `description` takes ECMA-48 cursor addressing. TERM unset, empty or
/// "dumb", a printing terminal, and a description without cursor
/// addressing or with another kind of it (vt52) cannot; a name that the
/// database does not know is taken to be an ECMA-48 terminal, as nearly
/// every terminal emulator is.
bool addressesCursor(std::string_view term, const TerminalDescription& description);

/// The colours a terminal with `description` shows: sixteen from 16
/// colours up, eight from 8, none below (vt100) and on a printing terminal.
/// A terminal the database does not know is taken to have sixteen, as
/// nearly every terminal emulator has.
TerminalColours coloursOf(const TerminalDescription& description);

}  // namespace kelvoma::platform
