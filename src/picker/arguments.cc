/*
 * Turns the words after the program name into one Invocation for main to act on, and supplies the
 * usage and version texts. parseArguments walks the words once, left to right, collecting flags, a
 * time and a directory, and decides which action they amount to only after the last word. A bad
 * word ends the walk at once with a usage error, whatever came before it. Directories are joined
 * as text alone, without asking the file system.
 */
#include "picker/arguments.h"

#include "common/visible_bytes.h"

#ifndef KELVOMA_VERSION
#error "KELVOMA_VERSION is set by the build"
#endif

namespace kelvoma {
namespace {

constexpr std::string_view kAtOption = "--at";
constexpr std::string_view kDirectoryOption = "--directory";

/// -C DIR after -C BASE is DIR inside BASE, as `make -C` and `git -C` take
/// them; an absolute DIR stands for itself.
std::string joinDirectory(std::string base, std::string_view directory) {
  // An empty base means no earlier -C, so the first directory is kept exactly as written.
  if (base.empty() || directory.starts_with('/')) return std::string(directory);
  if (!base.ends_with('/')) base += '/';
  base += directory;
  return base;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// The number of `count` digits at `text[from]`, or -1.
int digitsAt(std::string_view text, std::size_t from, std::size_t count) {
  // Digits carry no sign here, so -1 cannot be mistaken for a number that was read.
  if (from + count > text.size()) return -1;
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (!isDigit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

Invocation usageError(std::string line) {
  Invocation invocation;
  invocation.action = Invocation::Action::usageError;
  // The line carries no newline; main's answer adds it when it writes the problem.
  invocation.problem = "kelvoma: " + std::move(line);
  return invocation;
}

/// An argument in a message, between single quotes, shown so that it cannot
/// drive the terminal.
std::string quoted(std::string_view argument, bool utf8) {
  return "'" + visibleBytes(argument, utf8) + "'";
}

}  // namespace

std::optional<platform::TimeOfDay> parseTimeOfDay(std::string_view text) {
  // The four lengths are HH:MM, HH:MM:SS and the latter with one or two decimals. Checking them
  // first makes the fixed indexes below stay inside the text.
  if (text.size() != 5 && text.size() != 8 && text.size() != 10 && text.size() != 11)
    return std::nullopt;
  if (text[2] != ':' || (text.size() > 5 && text[5] != ':')) return std::nullopt;
  platform::TimeOfDay time;
  time.hour = digitsAt(text, 0, 2);
  time.minute = digitsAt(text, 3, 2);
  // HH:MM is the start of that minute.
  time.second = text.size() > 5 ? digitsAt(text, 6, 2) : 0;
  if (text.size() > 8) {
    if (text[8] != '.') return std::nullopt;
    int fraction = digitsAt(text, 9, text.size() - 9);
    // One decimal counts tenths: "12:30:05.5" gives 50 hundredths, "12:30:05.05" gives 5. A failed
    // read is turned away on the next line, before the value can be used.
    time.hundredths = text.size() == 10 ? fraction * 10 : fraction;
    if (fraction < 0) return std::nullopt;
  }
  // The tests below zero also catch the -1 of digitsAt, so "1x:30" is refused here.
  if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59 || time.second < 0 ||
      time.second > 59)
    return std::nullopt;
  return time;
}

Invocation parseArguments(std::span<const std::string_view> arguments, bool utf8) {
  bool help = false, version = false, check = false;
  std::optional<platform::TimeOfDay> at;
  std::optional<std::string> directory;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    // A closing "--" is accepted, but any word after it is refused, even a known option.
    if (optionsEnded) return usageError("unexpected argument " + quoted(argument, utf8));
    // The value of an option `name` that takes one: the rest of the
    // argument (after the `=` of a long option), or the next argument.
    auto valueOf = [&](std::string_view name) -> std::optional<std::string_view> {
      // "--at=12:30" is cut after five characters, "-Cdir" after two. An empty rest, as in
      // "--at=", is returned as an empty value, not as a missing one.
      if (argument.size() > name.size())
        return argument.substr(name.size() + (name.starts_with("--") ? 1 : 0));
      if (i + 1 == arguments.size()) return std::nullopt;
      // Moving i on keeps the loop from reading the value as an option; "--at --check" therefore
      // takes "--check" as the time and fails on it.
      return arguments[++i];
    };
    if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "-h" || argument == "--help") {
      help = true;
    } else if (argument == "-V" || argument == "--version") {
      version = true;
    } else if (argument == "--check") {
      check = true;
    } else if (argument == kAtOption || argument.starts_with("--at=")) {
      std::optional<std::string_view> value = valueOf(kAtOption);
      if (!value) return usageError("option '--at' needs a time, HH:MM[:SS[.cc]]");
      at = parseTimeOfDay(*value);
      if (!at)
        return usageError("invalid time " + quoted(*value, utf8) +
                          " for '--at': give HH:MM[:SS[.cc]], 00:00 to 23:59:59.99");
    } else if (argument.starts_with("-C") || argument == kDirectoryOption ||
               argument.starts_with("--directory=")) {
      const bool shortForm = argument.starts_with("-C");
      const std::string_view name = shortForm ? "-C" : kDirectoryOption;
      std::optional<std::string_view> value = valueOf(name);
      if (!value || value->empty())
        return usageError("option '" + std::string(name) + "' needs a directory");
      // Repeated options add up: "-C a -C b" gives "a/b", while "-C a -C /b" gives "/b".
      directory = joinDirectory(directory.value_or(""), *value);
    } else if (argument.size() > 1 && argument.front() == '-') {
      // Short options cannot be bundled, so "-hV" ends here; a lone "-" goes to the next branch.
      return usageError("unknown option " + quoted(argument, utf8));
    } else {
      return usageError("unexpected argument " + quoted(argument, utf8));
    }
  }
  Invocation invocation;
  invocation.directory = directory;
  // Help wins over version, and version over check, in whatever order they were typed.
  if (help) {
    invocation.action = Invocation::Action::help;
  } else if (version) {
    invocation.action = Invocation::Action::version;
  } else if (check) {
    invocation.action = Invocation::Action::check;
    invocation.at = at;
  } else if (at) {
    // Tested after the loop so that --at may stand before --check; with --help or --version the
    // time is ignored.
    return usageError("option '--at' goes with '--check'");
  }
  return invocation;
}

std::string usageText() {
  return "Usage: kelvoma [-C DIR] [--check [--at HH:MM[:SS[.cc]]]]\n"
         "Put a randomly chosen screen file from kelvoma.cfg in place: clear the\n"
         "terminal, report the choice, and have the command interpreter copy it over\n"
         "the destination named on the list's last line.\n"
         "\n"
         "  --check        explain kelvoma.cfg and what would go wrong with it;\n"
         "                 changes nothing\n"
         "  --at TIME      with --check: the entry a run at TIME (HH:MM[:SS[.cc]])\n"
         "                 picks and the command it runs\n"
         "  -C DIR, --directory=DIR\n"
         "                 run (or check) as if started in DIR: its kelvoma.cfg,\n"
         "                 the names on it and the interpreter's working directory\n"
         "  -h, --help     show this text and exit\n"
         "  -V, --version  show the version and exit\n"
         "  --             end of the options\n"
         "\n"
         "Exit status: 0 done, 2 usage error, 3 the copy failed, 4 --check found\n"
         "problems, 130 interrupted; any other status is the error number.\n"
         "See kelvoma(1).\n";
}

// The literals are joined at compile time, so KELVOMA_VERSION must be defined as a quoted string.
std::string versionText() { return "kelvoma " KELVOMA_VERSION "\n"; }

}  // namespace kelvoma
