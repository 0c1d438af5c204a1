// kelvoma's command line. Without arguments kelvoma makes its run; the
// options ask for the usage text, the version, or a check of the list file
// that changes nothing. Pure text work: nothing here touches the system.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kelvoma {

struct Invocation {
  enum class Action : std::uint8_t { run, help, version, check, usageError };
  Action action = Action::run;
  /// --check --at: the time of day whose pick the check names.
  std::optional<platform::TimeOfDay> at;
  /// -C DIR, --directory=DIR: the run or the check works in DIR, as if
  /// started there; as given (several joined, each inside the one before).
  std::optional<std::string> directory;
  /// For a usage error: the line that names the argument, without a line end.
  std::string problem;
};

/// The arguments after the program's name. `utf8`: whether the terminal
/// takes UTF-8, so that an argument a usage error names is shown in its
/// characters (common/visible_bytes.h).
Invocation parseArguments(std::span<const std::string_view> arguments, bool utf8);

/// A time of day written HH:MM (its first second), HH:MM:SS or HH:MM:SS.cc
/// (hundredths; one digit is tenths), from 00:00 to 23:59:59.99.
std::optional<platform::TimeOfDay> parseTimeOfDay(std::string_view text);

/// The --help text, ending in a line end.
std::string usageText();
/// The --version line, ending in a line end.
std::string versionText();
/// The line after a usage error, ending in a line end.
inline constexpr std::string_view kTryHelp = "Try 'kelvoma --help'.\n";
/// The exit status of a usage error.
inline constexpr int kUsageExitStatus = 2;

}  // namespace kelvoma
