#include "platform/windows/files.h"

#include <windows.h>

#include <algorithm>

#include "platform/windows/clock.h"
#include "platform/windows/error_table.h"
#include "platform/windows/signals.h"
#include "platform/windows/wide_text.h"

namespace kelvoma::platform {
namespace {

constexpr int kFirstHandle = 3;
/// How often a read that waits for data looks for a key request.
constexpr DWORD kRequestLookMs = 20;

HANDLE openReadOnly(const std::wstring& name, DWORD flags) {
  SECURITY_ATTRIBUTES notInherited{sizeof notInherited, nullptr, FALSE};
  return CreateFileW(name.c_str(), GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &notInherited,
                     OPEN_EXISTING, flags | FILE_FLAG_OVERLAPPED, nullptr);
}

}  // namespace

WindowsFiles::~WindowsFiles() {
  for (const OpenFile& file : open_)
    if (file.handle != INVALID_HANDLE_VALUE) CloseHandle(file.handle);
  if (readDone_) CloseHandle(readDone_);
}

OpenResult WindowsFiles::openForReading(std::string_view name) {
  const std::wstring wide = wideFromOem(name);
  HANDLE handle = openReadOnly(wide, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    // A directory of that name opens only with backup semantics; it then
    // fails at the first read, as a directory does on other systems.
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      handle = openReadOnly(wide, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) SetLastError(ERROR_ACCESS_DENIED);
  }
  if (handle == INVALID_HANDLE_VALUE) return {-1, openErrorNumber(GetLastError())};
  for (std::size_t slot = 0; slot < open_.size(); ++slot) {
    if (open_[slot].handle == INVALID_HANDLE_VALUE) {
      open_[slot] = {handle, 0};
      return {static_cast<int>(slot) + kFirstHandle, 0};
    }
  }
  open_.push_back({handle, 0});
  return {static_cast<int>(open_.size()) - 1 + kFirstHandle, 0};
}

WindowsFiles::OpenFile* WindowsFiles::fileOf(int handle) {
  std::size_t slot = static_cast<std::size_t>(handle - kFirstHandle);
  if (handle < kFirstHandle || slot >= open_.size() || open_[slot].handle == INVALID_HANDLE_VALUE)
    return nullptr;
  return &open_[slot];
}

ReadResult WindowsFiles::read(int handle, std::span<std::uint8_t> into) {
  OpenFile* file = fileOf(handle);
  if (!file) return {0, readErrorNumber(ERROR_INVALID_HANDLE)};
  // A pending request comes first: a long read is broken off between
  // blocks, and a read that would wait is not begun.
  if (watchRequestPending()) return {0, 0, true};
  if (!readDone_) readDone_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!readDone_) return {0, readErrorNumber(GetLastError())};

  // The position is the program's own (a pipe ignores it).
  OVERLAPPED request{};
  request.Offset = static_cast<DWORD>(file->offset);
  request.OffsetHigh = static_cast<DWORD>(file->offset >> 32);
  request.hEvent = readDone_;
  DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(into.size(), 1u << 30));
  DWORD got = 0;
  BOOL done = ReadFile(file->handle, into.data(), wanted, nullptr, &request);
  DWORD code = done ? 0 : GetLastError();
  if (!done && code == ERROR_IO_PENDING) {
    // A read that waits for data (a pipe whose writer is slow) is given up
    // when a key request comes; what it had read by then is kept.
    bool cancelled = false;
    while (waitForHandle(readDone_, kRequestLookMs) == WAIT_TIMEOUT) {
      if (watchRequestPending()) {
        CancelIoEx(file->handle, &request);
        cancelled = true;
        break;
      }
    }
    done = GetOverlappedResult(file->handle, &request, &got, TRUE);
    code = done ? 0 : GetLastError();
    if (!done && cancelled && code == ERROR_OPERATION_ABORTED) return {0, 0, true};
  } else if (done) {
    done = GetOverlappedResult(file->handle, &request, &got, FALSE);
    code = done ? 0 : GetLastError();
  }
  if (done) {
    file->offset += got;
    return {got, 0};
  }
  // The writer of a pipe went away: the end of the list.
  if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return {0, 0};
  return {0, readErrorNumber(code)};
}

ErrorNumber WindowsFiles::close(int handle) {
  OpenFile* file = fileOf(handle);
  if (!file) return readErrorNumber(ERROR_INVALID_HANDLE);
  HANDLE system = file->handle;
  file->handle = INVALID_HANDLE_VALUE;
  return CloseHandle(system) ? 0 : readErrorNumber(GetLastError());
}

ErrorNumber enterDirectory(const std::string& name) {
  if (SetCurrentDirectoryW(wideFromOem(name).c_str())) return 0;
  return directoryErrorNumber(GetLastError());
}

}  // namespace kelvoma::platform
