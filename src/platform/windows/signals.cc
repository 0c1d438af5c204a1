/*
 * Turns console control events and watched keys into requests that the rest of the program polls.
 * Two sources fill the same KeyRequests: the control handler, reached through an atomic pointer,
 * and a polling thread that runs while a watch is installed and console input is present. With no
 * watch, a break is swallowed while the interpreter runs; otherwise the console is put back and
 * the program ends.
 */
#include "platform/windows/signals.h"

#include "platform/windows/end_guard.h"

namespace kelvoma::platform {
namespace {

constexpr DWORD kWatchTickMs = 20;

std::atomic<KeyRequests*> watched{nullptr};
std::atomic<bool> interpreterRuns{false};

BOOL WINAPI onConsoleControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    if (KeyRequests* requests = watched.load()) {
      if (requests->paused.load())
        requests->pauseRequest.store(true);
      else
        requests->breakRequest.store(true);
      // Set last, so that whoever sees attention finds the pause or break request already stored.
      requests->attention.store(true);
      return TRUE;
    }
    if (interpreterRuns.load()) return TRUE;
  }
  endGuardPutBack();
  return FALSE;  // the system's own handler ends the program
}

}  // namespace

void installConsoleControlHandler() { SetConsoleCtrlHandler(onConsoleControl, TRUE); }

void controlHandlerInterpreterRuns(bool runs) { interpreterRuns.store(runs); }

bool watchRequestPending() {
  const KeyRequests* requests = watched.load();
  return requests && requests->attention.load();
}

// Any earlier watch is withdrawn first, so at most one thread runs. The pointer is published even
// without console input, since Ctrl+C needs no thread.
void ConsoleSignals::installWatch(KeyRequests& requests) {
  withdrawWatch();
  requests_ = &requests;
  watched.store(&requests);
  if (!input_.present()) return;
  stop_.store(false);
  thread_ = CreateThread(nullptr, 0, &ConsoleSignals::watchInput, this, 0, nullptr);
}

void ConsoleSignals::withdrawWatch() {
  watched.store(nullptr);
  if (thread_) {
    stop_.store(true);
    // The thread uses requests_, so it must have ended before that is cleared.
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  requests_ = nullptr;
}

DWORD WINAPI ConsoleSignals::watchInput(void* self) {
  static_cast<ConsoleSignals*>(self)->watchLoop();
  return 0;
}

void ConsoleSignals::watchLoop() {
  while (!stop_.load()) {
    bool ready = input_.waitForInput(kWatchTickMs);
    // While paused the keys are read by the pause itself.
    if (ready && !requests_->paused.load()) {
      input_.lock();
      std::vector<INPUT_RECORD> events = input_.peek();
      bool any = false;
      for (const INPUT_RECORD& event : events) any = any || watchedKey(event) != WatchedKey::none;
      // Peeking first leaves ordinary type-ahead untouched; only when a watched key is there are
      // the events taken, and what takeWatchedKeys returns goes back under the same lock.
      if (any) input_.append(takeWatchedKeys(input_.take(events.size()), *requests_));
      input_.unlock();
    }
    // Type-ahead keeps the buffer signalled: look again only after a tick.
    if (ready) Sleep(kWatchTickMs);
  }
}

}  // namespace kelvoma::platform
