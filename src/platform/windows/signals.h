// The keyboard watch on a Windows console. Ctrl+C and Ctrl+Break reach the
// console control handler, which records the break request (a pause
// request while paused). The pause key (Pause) and the print echo key
// (Ctrl+P) are console input events: a thread of the watch looks at the
// input buffer about fifty times a second, takes those two out and records
// their requests, and puts every other event back in order, so that keys
// typed ahead stay for whoever reads the console next. Everything recorded
// is a lock-free atomic.
#pragma once

#include <windows.h>

#include <atomic>

#include "platform/signals.h"
#include "platform/windows/console_keys.h"

namespace kelvoma::platform {

class ConsoleSignals final : public Signals {
 public:
  explicit ConsoleSignals(ConsoleInput& input) : input_(input) {}
  ~ConsoleSignals() override { withdrawWatch(); }
  void installWatch(KeyRequests& requests) override;
  void withdrawWatch() override;

 private:
  static DWORD WINAPI watchInput(void* self);
  void watchLoop();

  ConsoleInput& input_;
  KeyRequests* requests_ = nullptr;
  HANDLE thread_ = nullptr;
  std::atomic<bool> stop_{false};
};

/// Puts the console control handler in place. Without the watch it is the
/// end guard: Ctrl+C, Ctrl+Break, a closed window or the end of the session
/// put the console back (endGuardPutBack) before the system ends the
/// program; while the interpreter runs, Ctrl+C and Ctrl+Break are left to it.
void installConsoleControlHandler();
/// Whether the interpreter runs now.
void controlHandlerInterpreterRuns(bool runs);

/// Whether the installed watch has a request that the check has not taken
/// yet; false while no watch is installed.
bool watchRequestPending();

}  // namespace kelvoma::platform
