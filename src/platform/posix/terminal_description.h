// What the terminal can do, as its description in the terminfo database
// says: whether kelvoma may draw on it with ECMA-48 control sequences, or
// must write plain lines because it cannot place the cursor that way, and
// how many colours it shows. The compiled entries are read here, as files,
// only when they are regular files: a FIFO or a device named like an entry
// would hold kelvoma up before it draws anything.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

/// The largest compiled entry believed; a larger file is no entry.
inline constexpr std::size_t kMaxEntryBytes = 65536;

/// The capabilities of a compiled terminfo entry (either number format);
/// none when `bytes` are not a whole entry.
std::optional<TerminalDescription> parseCompiledEntry(std::string_view bytes);

/// Where entries are looked for, in order: $TERMINFO, $HOME/.terminfo, the
/// directories of $TERMINFO_DIRS (an empty one: the system's), then the
/// system's directories when TERMINFO_DIRS did not name them.
std::vector<std::string> terminalDescriptionDirectories();

/// Looks the terminal `term` up in `directories` (DIR/x/NAME or DIR/78/NAME
/// for a name starting with x). The first entry that exists decides; one
/// that is not a regular file of at most kMaxEntryBytes, or not a compiled
/// entry, counts as no description (unknown). So does a name with a slash
/// or starting with a dot.
TerminalDescription lookUpTerminalIn(const std::string& term,
                                     const std::vector<std::string>& directories);

/// lookUpTerminalIn on terminalDescriptionDirectories().
TerminalDescription lookUpTerminal(const std::string& term);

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
