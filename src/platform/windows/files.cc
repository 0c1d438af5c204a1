#include "platform/windows/files.h"

#include <windows.h>

#include <algorithm>

#include "platform/windows/error_table.h"
#include "platform/windows/signals.h"
#include "platform/windows/wide_text.h"

namespace kelvoma::platform {
namespace {

constexpr int kFirstHandle = 3;

HANDLE openReadOnly(const std::wstring& name, DWORD flags) {
  SECURITY_ATTRIBUTES notInherited{sizeof notInherited, nullptr, FALSE};
  return CreateFileW(name.c_str(), GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &notInherited,
                     OPEN_EXISTING, flags, nullptr);
}

}  // namespace

WindowsFiles::~WindowsFiles() {
  for (HANDLE handle : open_)
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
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
    if (open_[slot] == INVALID_HANDLE_VALUE) {
      open_[slot] = handle;
      return {static_cast<int>(slot) + kFirstHandle, 0};
    }
  }
  open_.push_back(handle);
  return {static_cast<int>(open_.size()) - 1 + kFirstHandle, 0};
}

void* WindowsFiles::handleOf(int handle) const {
  std::size_t slot = static_cast<std::size_t>(handle - kFirstHandle);
  if (handle < kFirstHandle || slot >= open_.size()) return INVALID_HANDLE_VALUE;
  return open_[slot];
}

ReadResult WindowsFiles::read(int handle, std::span<std::uint8_t> into) {
  HANDLE file = handleOf(handle);
  if (file == INVALID_HANDLE_VALUE) return {0, readErrorNumber(ERROR_INVALID_HANDLE)};
  // A pending request comes first: a long read is broken off between
  // blocks, and a read that would wait is not begun.
  if (watchRequestPending()) return {0, 0, true};
  DWORD got = 0;
  DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(into.size(), 1u << 30));
  cancellableReadBegins();
  const BOOL read = ReadFile(file, into.data(), wanted, &got, nullptr);
  const DWORD code = read ? 0 : GetLastError();
  cancellableReadEnds();
  if (read) return {got, 0};
  if (code == ERROR_OPERATION_ABORTED) return {0, 0, true};
  // The writer of a pipe went away: the end of the list.
  if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return {0, 0};
  return {0, readErrorNumber(code)};
}

ErrorNumber WindowsFiles::close(int handle) {
  HANDLE file = handleOf(handle);
  if (file == INVALID_HANDLE_VALUE) return readErrorNumber(ERROR_INVALID_HANDLE);
  open_[static_cast<std::size_t>(handle - kFirstHandle)] = INVALID_HANDLE_VALUE;
  return CloseHandle(file) ? 0 : readErrorNumber(GetLastError());
}

}  // namespace kelvoma::platform
