#include "runtime/keyboard_watch.h"

#include "runtime/errors.h"

namespace kelvoma {

KeyboardWatch::KeyboardWatch(platform::Signals& signals, platform::Keyboard& keyboard,
                             TextConsole& console)
    : signals_(signals), keyboard_(keyboard), console_(console) {
  // Raised from the start, so that the first check goes the slow way and
  // installs the watch.
  requests_.attention.store(true, std::memory_order_relaxed);
}

void KeyboardWatch::withdraw() {
  if (!installed_) return;
  signals_.withdrawWatch();
  installed_ = false;
}

void KeyboardWatch::reinstall() {
  if (installed_ || !everInstalled_) return;
  signals_.installWatch(requests_);
  installed_ = true;
}

void KeyboardWatch::takeRequests() {
  if (!everInstalled_) {
    everInstalled_ = true;
    installed_ = true;
    signals_.installWatch(requests_);
  }
  for (;;) {
    // Cleared before the flags are taken: a request recorded from here on
    // raises it again and is seen by this loop or the next check.
    requests_.attention.store(false, std::memory_order_seq_cst);
    if (requests_.echoRequest.exchange(false)) {
      console_.switchPrintEcho();
      continue;
    }
    if (requests_.pauseRequest.exchange(false)) {
      requests_.paused.store(!paused());
      continue;
    }
    if (requests_.breakRequest.exchange(false)) {
      requests_.paused.store(false);
      throw EndOfRun{EndOfRun::Kind::breakKey};
    }
    if (!paused()) return;
    // Paused: wait inside the check. A key read from the terminal resumes,
    // as does any request that arrives meanwhile.
    if (keyboard_.waitForKeyOrAttention(requests_.attention)) {
      requests_.pauseRequest.store(true);
      requests_.attention.store(true);
    }
  }
}

platform::ReadResult WatchedFiles::read(int handle, std::span<std::uint8_t> into) {
  for (;;) {
    platform::ReadResult got = files_.read(handle, into);
    if (!got.interrupted) return got;
    watch_.check();
  }
}

}  // namespace kelvoma
