// The services kelvoma needs from the system it runs on, as small abstract
// interfaces, one header each. The picker and the run-time code see only
// these; each backend (src/platform/posix/, src/platform/windows/) and the
// in-memory fakes of the tests implement them. Failures come back as kelvoma's own error numbers
// (error_numbers.h), never as the system's codes.
#pragma once

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/error_numbers.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "platform/processes.h"
#include "platform/signals.h"
#include "platform/standard_output.h"
#include "platform/terminal_settings.h"

namespace kelvoma::platform {

/// Everything the program uses of the system.
struct Platform {
  Files& files;
  Clock& clock;
  TerminalFacts facts;
  Display& display;
  StandardOutput& output;
  TerminalSettings& settings;
  Keyboard& keyboard;
  Printer& printer;
  Processes& processes;
  Signals& signals;
};

}  // namespace kelvoma::platform
