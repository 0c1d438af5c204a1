// In-memory stand-ins for every platform service, so that the picker and
// the run-time services run deterministically in unit tests: files from
// strings (read in blocks of a chosen size), a set clock, a display that
// keeps the cells it was given, and recorders for output, settings,
// processes and the printer. Each can be told to fail.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kelvoma::testing {

/// Counts the operations that can fail (open, read and close of a file, a
/// write to the printer or to standard output, the interpreter's start) and
/// fails the chosen one: the `failAt`th operation of kind `failing`. A clean
/// run with nothing chosen gives the counts, so that a test can fail each
/// operation in turn. The fakes consult it when they are given one.
class FaultInjector {
 public:
  enum class Operation { open, read, close, write, output, spawn };
  static constexpr int kOperations = 6;

  /// Fails the `nth` (from 1) operation of kind `operation` with `error`.
  void failNth(Operation operation, int nth, platform::ErrorNumber error) {
    failing_ = operation;
    failAt_ = nth;
    error_ = error;
  }
  /// Counts one operation; its error number, 0 when it succeeds.
  platform::ErrorNumber next(Operation operation) {
    int seen = ++counts_[static_cast<int>(operation)];
    if (failAt_ != 0 && operation == failing_ && seen == failAt_) {
      ++failures_;
      return error_;
    }
    return 0;
  }
  int count(Operation operation) const { return counts_[static_cast<int>(operation)]; }
  /// How many operations were failed so far.
  int failures() const { return failures_; }

 private:
  int counts_[kOperations] = {};
  Operation failing_ = Operation::open;
  int failAt_ = 0;
  platform::ErrorNumber error_ = 0;
  int failures_ = 0;
};

class FakeSignals;

class FakeFiles : public platform::Files {
 public:
  std::map<std::string, std::string> contents;
  std::size_t blockSize = 512;
  platform::ErrorNumber openError = 0;
  /// Fails the read with this number after `readsBeforeFailure` good reads.
  platform::ErrorNumber readError = 0;
  int readsBeforeFailure = 0;
  platform::ErrorNumber closeError = 0;
  int openCount = 0;
  int closeCount = 0;
  int readCount = 0;
  /// Called before each read, as if the user acted while the file is read.
  std::function<void(int readNumber)> onRead;
  /// When set, every open, read and close is counted and may be failed.
  FaultInjector* faults = nullptr;
  /// When set, a read (after onRead) gives up unread while the watch has a
  /// request pending, as the POSIX backend's reads do.
  const FakeSignals* breakOffFor = nullptr;

  /// Who else may change a file, or with "" the current directory; a name
  /// not held here: the backend cannot tell.
  std::map<std::string, platform::OtherWriters, std::less<>> otherWriters;

  platform::OpenResult openForReading(std::string_view name) override;
  platform::ReadResult read(int handle, std::span<std::uint8_t> into) override;
  platform::ErrorNumber close(int handle) override;
  std::optional<platform::OtherWriters> otherWritersOf(std::string_view name) override {
    const auto found = otherWriters.find(name);
    if (found == otherWriters.end()) return std::nullopt;
    return found->second;
  }
  bool anyOpen() const { return !open_.empty(); }

 private:
  struct OpenFile {
    int handle;
    std::string data;
    std::size_t position = 0;
  };
  /// The open files, few at a time: a flat list, looked up from the last.
  std::vector<OpenFile> open_;
  OpenFile& openFile(int handle);
  int nextHandle_ = 3;
};

class FakeClock : public platform::Clock {
 public:
  platform::TimeOfDay now{12, 0, 0, 0};
  int pausedMs = 0;
  platform::TimeOfDay timeOfDay() override { return now; }
  void pause(int milliseconds) override { pausedMs += milliseconds; }
};

/// Keeps what was drawn as cells of a terminal of a given size, and a log.
class FakeDisplay : public platform::Display {
 public:
  struct Shown {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 0;
  };
  FakeDisplay(int columns, int rows);

  int columns;
  int rows;
  int width = 0;
  int height = 0;
  /// The terminal's cells, `rows` x `columns`; where each row's cells begin,
  /// from the top: a scroll moves the rows' places, not their cells.
  std::vector<Shown> cells;
  std::vector<std::size_t> rowStart;
  int cursorRow = 1;
  int cursorColumn = 1;
  bool begun = false;
  bool handedOver = false;
  bool restored = false;
  int bells = 0;
  int flushes = 0;
  int scrolls = 0;
  /// What takeBack() reports as the cursor another program left.
  std::optional<platform::CursorPosition> cursorLeft;
  std::vector<std::string> log;

  Shown& at(int row, int column) {
    return cells[rowStart[static_cast<std::size_t>(row - 1)] +
                 static_cast<std::size_t>(column - 1)];
  }
  const Shown& at(int row, int column) const {
    return cells[rowStart[static_cast<std::size_t>(row - 1)] +
                 static_cast<std::size_t>(column - 1)];
  }
  /// The characters of a row of the grid, trailing blanks removed.
  std::string rowText(int row) const;

  void begin(int width, int height) override;
  void putText(int row, int column, std::span<const std::uint8_t> bytes,
               std::uint8_t attribute) override;
  void blankRows(int first, int last, std::uint8_t attribute) override;
  void scrollViewport(std::uint8_t attribute) override;
  void placeCursor(int row, int column) override;
  void bell() override { ++bells; }
  void flush() override { ++flushes; }
  void handOver(int row, int column) override;
  std::optional<platform::CursorPosition> takeBack() override;
  void restore(int row, int column) override;
  void writePlain(std::span<const std::uint8_t> bytes) override {
    plain.append(bytes.begin(), bytes.end());
  }
  /// What writePlain() was given.
  std::string plain;
};

class FakeOutput : public platform::StandardOutput {
 public:
  std::string bytes;
  /// When set, every write is counted; a failed one is lost unreported, as
  /// a write that the system does not complete.
  FaultInjector* faults = nullptr;
  void write(std::string_view more) override {
    if (faults && faults->next(FaultInjector::Operation::output) != 0) return;
    bytes += more;
  }
};

class FakeSettings : public platform::TerminalSettings {
 public:
  std::vector<std::string> log;  ///< "note", "running", "putBack"
  void note() override { log.push_back("note"); }
  void applyRunning() override { log.push_back("running"); }
  void putBack() override { log.push_back("putBack"); }
};

class FakeKeyboard : public platform::Keyboard {
 public:
  int discards = 0;
  int keysRead = 0;
  /// Called while the program waits paused; returns whether a key came.
  std::function<bool(const std::atomic<bool>&)> onPausedWait;
  std::vector<std::string> log;
  void discardTypeAhead() override {
    ++discards;
    log.push_back("discard");
  }
  void waitForKey() override {
    ++keysRead;
    log.push_back("key");
  }
  bool waitForKeyOrAttention(const std::atomic<bool>& attention) override;
};

class FakePrinter : public platform::Printer {
 public:
  std::string bytes;
  platform::ErrorNumber failWith = 0;
  std::size_t failAfterBytes = 0;
  bool closed = false;
  /// When set, every write is counted and may be failed.
  FaultInjector* faults = nullptr;
  platform::ErrorNumber write(std::string_view more) override;
  /// What close() answers when a job was started: the spooler refused it.
  platform::ErrorNumber closeError = 0;
  /// The spooler's words on a job it refused.
  std::string words;
  std::string refusal() override { return closeError != 0 ? words : std::string(); }
  platform::ErrorNumber close() override {
    closed = true;
    return bytes.empty() ? 0 : closeError;
  }
};

class FakeProcesses : public platform::Processes {
 public:
  struct Run {
    std::string path;
    std::vector<std::string> arguments;
  };
  std::vector<std::string> env;
  std::string bundled = "/opt/kelvoma/kelvoma-command";
  platform::ErrorNumber startError = 0;
  /// The interpreter runs and fails (a status other than 0, or a signal),
  /// giving this reason.
  bool fails = false;
  std::string reason = "Insufficient disk space";
  std::vector<Run> runs;
  /// Runs as the child would, while the program waits.
  std::function<void()> whileRunning;
  /// When set, every start is counted and may be failed.
  FaultInjector* faults = nullptr;

  /// What the check is told of a start; none: the backend cannot tell.
  std::optional<platform::StartJudgement> judged;

  std::vector<std::string> environment() override { return env; }
  std::string bundledInterpreterPath() override { return bundled; }
  std::optional<platform::StartJudgement> judgeStart(const std::string&) override { return judged; }
  platform::RunResult runAndWait(const std::string& path,
                                 const std::vector<std::string>& arguments) override;
};

class FakeSignals : public platform::Signals {
 public:
  platform::KeyRequests* requests = nullptr;
  bool installed = false;
  int installs = 0;
  int withdrawals = 0;
  void installWatch(platform::KeyRequests& watched) override {
    requests = &watched;
    installed = true;
    ++installs;
  }
  void withdrawWatch() override {
    installed = false;
    ++withdrawals;
  }
  /// Records a key as the signal handlers do.
  void press(std::atomic<bool> platform::KeyRequests::*flag);
};

/// All fakes together; `facts` decides which handles are the console.
struct FakePlatform {
  explicit FakePlatform(int columns = 80, int rows = 25);

  FakeFiles files;
  FakeClock clock;
  FakeDisplay display;
  FakeOutput output;
  FakeOutput errors;  ///< standard error
  FakeSettings settings;
  FakeKeyboard keyboard;
  FakePrinter printer;
  FakeProcesses processes;
  FakeSignals signals;
  platform::TerminalFacts facts;

  /// The interfaces, with the facts as they stand now.
  platform::Platform platform();
  /// Lets `injector` count and fail the operations of every fake that can fail.
  void injectFaults(FaultInjector& injector);
};

}  // namespace kelvoma::testing
