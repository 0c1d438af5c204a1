// Keys in the console's input buffer, as the keyboard watch and the key
// reads see them. The watch takes the pause key (Pause) and the print echo
// key (Ctrl+P, the DOS key for it) out of the buffer and leaves every other
// event where it is, in order. Ctrl+C and Ctrl+Break never reach the buffer:
// they come through the console control handler.
#pragma once

#include <windows.h>

#include <span>
#include <vector>

#include "platform/signals.h"

namespace kelvoma::platform {

enum class WatchedKey {
  none,       ///< not a key of the watch: it stays in the buffer
  pause,      ///< Pause pressed
  printEcho,  ///< Ctrl+P pressed
  released,   ///< one of the two let go: taken out, nothing recorded
};

WatchedKey watchedKey(const INPUT_RECORD& event);

/// Whether the event is a key pressed that stores a character: not Shift,
/// Ctrl, Alt or a lock key alone, not a release, not a key of the watch.
bool storesCharacter(const INPUT_RECORD& event);

/// Records the requests of the watched keys among `events` (the print echo
/// request; the pause request unless paused) and returns the other events,
/// in order.
std::vector<INPUT_RECORD> takeWatchedKeys(std::span<const INPUT_RECORD> events,
                                          KeyRequests& requests);

/// The console's input buffer, shared by the watch's thread and the key
/// reads of the main flow: whoever takes events out of it holds the lock.
class ConsoleInput {
 public:
  explicit ConsoleInput(HANDLE input);
  ~ConsoleInput();
  ConsoleInput(const ConsoleInput&) = delete;
  ConsoleInput& operator=(const ConsoleInput&) = delete;

  HANDLE handle() const { return input_; }
  bool present() const { return input_ != INVALID_HANDLE_VALUE; }
  void lock() { EnterCriticalSection(&lock_); }
  void unlock() { LeaveCriticalSection(&lock_); }

  /// Waits up to `milliseconds` for input; also lets the console take in
  /// what was typed (under wine the console reads its terminal only then).
  /// False after the time, or at once for a wait without end that fails.
  bool waitForInput(DWORD milliseconds);
  /// The events in the buffer now, without taking them out.
  std::vector<INPUT_RECORD> peek();
  /// Takes the first `count` events out.
  std::vector<INPUT_RECORD> take(std::size_t count);
  /// Puts events at the end of the buffer.
  void append(const std::vector<INPUT_RECORD>& events);

 private:
  HANDLE input_;
  CRITICAL_SECTION lock_;
};

}  // namespace kelvoma::platform
