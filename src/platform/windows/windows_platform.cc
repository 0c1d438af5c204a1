#include "platform/windows/windows_platform.h"

#include "platform/windows/clock.h"
#include "platform/windows/console.h"
#include "platform/windows/console_keys.h"
#include "platform/windows/display.h"
#include "platform/windows/end_guard.h"
#include "platform/windows/files.h"
#include "platform/windows/keyboard.h"
#include "platform/windows/printer.h"
#include "platform/windows/processes.h"
#include "platform/windows/signals.h"
#include "platform/windows/standard_stream.h"
#include "platform/windows/terminal_settings.h"

namespace kelvoma::platform {
namespace {

std::unique_ptr<Display> makeDisplay(const WindowsConsole& console) {
  // Without a display the rest of the program still gets a Display object, so callers need no null
  // check.
  if (!console.facts().hasDisplay) return makeNoDisplay();
  return std::make_unique<ConsoleDisplay>(console.screen());
}

}  // namespace

struct WindowsPlatform::Services {
  Services()
      : display(makeDisplay(console)),
        input(console.input()),
        settings(console.input()),
        keyboard(input),
        signals(input),
        platform{files,    clock,   console.facts(), *display, output, settings,
                 keyboard, printer, processes,       signals,  errors} {}

  WindowsConsole console;
  WindowsFiles files;
  WindowsClock clock;
  std::unique_ptr<Display> display;
  WindowsStandardOutput output;
  WindowsStream errors{WindowsStream::Which::errors};
  ConsoleInput input;
  ConsoleInputMode settings;
  ConsoleKeyboard keyboard;
  SpoolerPrinter printer;
  WindowsProcesses processes;
  ConsoleSignals signals;
  Platform platform;
};

WindowsPlatform::WindowsPlatform() : services_(std::make_unique<Services>()) {
  installConsoleControlHandler();
  installCrashGuards();
}

// Defined here, where Services is a complete type, as unique_ptr needs for deleting it.
WindowsPlatform::~WindowsPlatform() = default;

Platform& WindowsPlatform::platform() { return services_->platform; }

}  // namespace kelvoma::platform
