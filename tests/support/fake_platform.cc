/*
 * Acts out the platform services in memory, so that a test sets fields beforehand and reads back
 * what was recorded. File reads copy from a string taken at open, drawing goes into a cell array
 * reached through a table of row starts, and the printer and processes append to their records.
 * Failures come from a fake's own error fields or from a shared FaultInjector; on open, read,
 * printer write and process start the fake's own error is tested first, and an operation it fails
 * is not counted by the injector. A key press reaches file reads through the watched KeyRequests.
 */
#include "support/fake_platform.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kelvoma::testing {

platform::OpenResult FakeFiles::openForReading(std::string_view name) {
  ++openCount;
  if (openError != 0) return {-1, openError};
  if (faults) {
    if (platform::ErrorNumber error = faults->next(FaultInjector::Operation::open))
      return {-1, error};
  }
  auto found = contents.find(std::string(name));
  if (found == contents.end()) return {-1, 53};
  int handle = nextHandle_++;
  // The handle gets its own copy of the text, so a later change to `contents` does not alter a
  // file already open.
  open_.push_back({handle, found->second, 0});
  return {handle, 0};
}

// Throws for a handle that was never given out or is already closed. The reference lasts only
// until `open_` next changes.
FakeFiles::OpenFile& FakeFiles::openFile(int handle) {
  for (auto file = open_.rbegin(); file != open_.rend(); ++file)
    if (file->handle == handle) return *file;
  throw std::out_of_range("no open file with that handle");
}

platform::ReadResult FakeFiles::read(int handle, std::span<std::uint8_t> into) {
  ++readCount;
  // Runs before the break-off test, so a key pressed inside the hook already stops this same read.
  if (onRead) onRead(readCount);
  if (breakOffFor && breakOffFor->installed && breakOffFor->requests &&
      breakOffFor->requests->attention.load())
    return {0, 0, true};
  // With readsBeforeFailure = 2, reads 1 and 2 pass and read 3 and later ones fail. Reads broken
  // off above count too.
  if (readError != 0 && readCount > readsBeforeFailure) return {0, readError};
  if (faults) {
    if (platform::ErrorNumber error = faults->next(FaultInjector::Operation::read))
      return {0, error};
  }
  OpenFile& file = openFile(handle);
  // A 1200-byte file with blocks of 512 gives 512, 512, 176 and then 0, which marks its end.
  std::size_t count = std::min({into.size(), blockSize, file.data.size() - file.position});
  std::memcpy(into.data(), file.data.data() + file.position, count);
  file.position += count;
  return {count, 0};
}

platform::ErrorNumber FakeFiles::close(int handle) {
  ++closeCount;
  std::erase_if(open_, [handle](const OpenFile& file) { return file.handle == handle; });
  if (faults) {
    // The handle is gone all the same, as after a failed close(2).
    if (platform::ErrorNumber error = faults->next(FaultInjector::Operation::close)) return error;
  }
  return closeError;
}

FakeDisplay::FakeDisplay(int columns, int rows)
    : columns(columns),
      rows(rows),
      cells(static_cast<std::size_t>(std::max(rows, 0)) *
            static_cast<std::size_t>(std::max(columns, 0))),
      rowStart(static_cast<std::size_t>(std::max(rows, 0))) {
  for (std::size_t row = 0; row < rowStart.size(); ++row)
    rowStart[row] = row * static_cast<std::size_t>(columns);
}

std::string FakeDisplay::rowText(int row) const {
  std::string text;
  for (int column = 1; column <= width; ++column)
    text.push_back(static_cast<char>(at(row, column).character));
  // For a blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void FakeDisplay::begin(int gridWidth, int gridHeight) {
  begun = true;
  width = gridWidth;
  height = gridHeight;
  log.push_back("begin");
}

void FakeDisplay::putText(int row, int column, std::span<const std::uint8_t> bytes,
                          std::uint8_t attribute) {
  for (std::uint8_t byte : bytes) {
    // Cells past the right or bottom edge are dropped, not wrapped. Rows and columns count from 1.
    if (row <= rows && column <= columns) at(row, column) = {byte, attribute};
    ++column;
  }
}

void FakeDisplay::blankRows(int first, int last, std::uint8_t attribute) {
  // Cells the terminal lacks are not drawn.
  const auto shown = static_cast<std::size_t>(std::clamp(width, 0, columns));
  for (int row = std::max(first, 1); row <= last && row <= rows; ++row)
    std::fill_n(
        cells.begin() + static_cast<std::ptrdiff_t>(rowStart[static_cast<std::size_t>(row - 1)]),
        shown, Shown{' ', attribute});
}

void FakeDisplay::scrollViewport(std::uint8_t attribute) {
  ++scrolls;
  // The grid's last row stays put: with height 25 on 25 rows, only rows 1 to 24 move.
  const int bottom = std::min(height - 1, rows);
  if (bottom < 1) return;
  // The top row goes and each row below it moves up one, whole, as the
  // terminal's scroll region moves them; the row that was the top comes in
  // at the bottom and is blanked.
  std::rotate(rowStart.begin(), rowStart.begin() + 1, rowStart.begin() + bottom);
  // Must follow the rotation: `bottom` now maps to the old top row's cells.
  blankRows(bottom, bottom, attribute);
}

void FakeDisplay::placeCursor(int row, int column) {
  cursorRow = row;
  cursorColumn = column;
}

void FakeDisplay::handOver(int row, int column) {
  handedOver = true;
  placeCursor(row, column);
  log.push_back("handOver");
}

std::optional<platform::CursorPosition> FakeDisplay::takeBack() {
  handedOver = false;
  log.push_back("takeBack");
  return cursorLeft;
}

void FakeDisplay::restore(int row, int column) {
  restored = true;
  placeCursor(row, column);
  log.push_back("restore");
}

bool FakeKeyboard::waitForKeyOrAttention(const std::atomic<bool>& attention) {
  log.push_back("pausedWait");
  if (onPausedWait) return onPausedWait(attention);
  return true;  // a key: the pause ends
}

platform::ErrorNumber FakePrinter::write(std::string_view more) {
  // A refused write adds nothing. With a limit of 100 and 90 bytes held, 10 more pass but 11 fail.
  if (failWith != 0 && bytes.size() + more.size() > failAfterBytes) return failWith;
  if (faults) {
    if (platform::ErrorNumber error = faults->next(FaultInjector::Operation::write)) return error;
  }
  bytes += more;
  return 0;
}

platform::RunResult FakeProcesses::runAndWait(const std::string& path,
                                              const std::vector<std::string>& arguments) {
  // Recorded before any failure, so `runs` also lists starts that failed; `whileRunning` is called
  // only after a good start.
  runs.push_back({path, arguments});
  if (startError != 0) return {startError, false, {}};
  if (faults) {
    if (platform::ErrorNumber error = faults->next(FaultInjector::Operation::spawn))
      return {error, false, {}};
  }
  if (whileRunning) whileRunning();
  return {0, fails, fails ? reason : std::string()};
}

void FakeSignals::press(std::atomic<bool> platform::KeyRequests::*flag) {
  if (!installed || !requests) return;  // nobody watches: the key is not seen
  (requests->*flag).store(true);
  // Set last, so that whoever sees `attention` finds the key's own flag already set.
  requests->attention.store(true);
}

FakePlatform::FakePlatform(int columns, int rows) : display(columns, rows) {
  facts.stdoutIsConsole = true;
  facts.stdinIsConsole = true;
  facts.hasDisplay = true;
  facts.columns = columns;
  facts.rows = rows;
}

// The four share one injector, which must outlive their use of it. `errors` is not connected, so
// its writes are not counted.
void FakePlatform::injectFaults(FaultInjector& injector) {
  files.faults = &injector;
  output.faults = &injector;
  printer.faults = &injector;
  processes.faults = &injector;
}

platform::Platform FakePlatform::platform() {
  // Matched by position: `output` and `errors` have the same type, so swapping them would still
  // compile.
  return {files,    clock,   facts,     display, output, settings,
          keyboard, printer, processes, signals, errors};
}

}  // namespace kelvoma::testing
