// The keyboard watch and the per-statement check. The watch (signal
// handlers, platform::Signals) only records requests: break, pause and print
// echo. The check runs before every statement of the main sequence and acts
// on them; with nothing pending it costs one relaxed load.
#pragma once

#include <atomic>

#include "platform/platform.h"
#include "runtime/text_console.h"

namespace kelvoma {

class KeyboardWatch {
 public:
  KeyboardWatch(platform::Signals& signals, platform::Keyboard& keyboard, TextConsole& console);

  /// The per-statement check: installs the watch the first time, then takes
  /// the pending requests. A break request takes the break end.
  void check() {
    if (requests_.attention.load(std::memory_order_relaxed)) takeRequests();
  }
  /// Takes the watch away (the system's own key handling is back).
  void withdraw();
  /// Puts a withdrawn watch back.
  void reinstall();

  bool paused() const { return requests_.paused.load(std::memory_order_relaxed); }

 private:
  void takeRequests();

  platform::Signals& signals_;
  platform::Keyboard& keyboard_;
  TextConsole& console_;
  platform::KeyRequests requests_;
  bool installed_ = false;
  bool everInstalled_ = false;
};

/// The files as the main sequence reads them. A read that the system breaks
/// off for a key request (one that waited for data, or the next block of a
/// long read) takes the requests as the per-statement check does, inside
/// the statement, and reads on: a break is taken however long one statement
/// reads, with the same break end.
class WatchedFiles : public platform::Files {
 public:
  WatchedFiles(platform::Files& files, KeyboardWatch& watch) : files_(files), watch_(watch) {}
  platform::OpenResult openForReading(std::string_view name) override {
    return files_.openForReading(name);
  }
  platform::ReadResult read(int handle, std::span<std::uint8_t> into) override;
  platform::ErrorNumber close(int handle) override { return files_.close(handle); }

 private:
  platform::Files& files_;
  KeyboardWatch& watch_;
};

}  // namespace kelvoma
