/*
 * Turns a Windows error code into an error number by looking it up in one constant table, whose
 * rows hold a separate answer for opening, reading and starting. The open, read and start
 * functions share the lookup and differ in the column they take and in the fallback for a code
 * without a row. The directory function builds on the open one, while the printer function uses no
 * table at all. Nothing here calls GetLastError, so the caller must fetch the code before another
 * system call can replace it.
 */
#include "platform/windows/error_table.h"

#include <windows.h>

#include <array>

namespace kelvoma::platform {
namespace {

constexpr ErrorNumber kOutOfPaper = 27;
constexpr ErrorNumber kDeviceFault = 25;
constexpr ErrorNumber kDiskNotReady = 71;
constexpr ErrorNumber kDiskMediaError = 72;

// The table fills rows by position, and the three result columns have the same type, so swapping
// two of them compiles without a warning and gives wrong numbers.
struct Row {
  DWORD code;
  ErrorNumber onOpen;
  ErrorNumber onRead;  ///< also a close
  ErrorNumber onStart;
};

// Codes not listed: 53 on an open, 75 on a read or close, 5 on a start.
constexpr std::array kTable{
    Row{ERROR_FILE_NOT_FOUND, kFileNotFound, kPathFileAccessError, kIllegalFunctionCall},
    Row{ERROR_PATH_NOT_FOUND, kPathNotFound, kPathFileAccessError, kIllegalFunctionCall},
    Row{ERROR_TOO_MANY_OPEN_FILES, kFileNotFound, kPathFileAccessError, kIllegalFunctionCall},
    Row{ERROR_ACCESS_DENIED, kPathFileAccessError, kPathFileAccessError, kIllegalFunctionCall},
    Row{ERROR_NOT_ENOUGH_MEMORY, kOutOfMemory, kOutOfMemory, kOutOfMemory},
    Row{ERROR_OUTOFMEMORY, kOutOfMemory, kOutOfMemory, kOutOfMemory},
    Row{ERROR_NO_SYSTEM_RESOURCES, kOutOfMemory, kOutOfMemory, kOutOfMemory},
    Row{ERROR_COMMITMENT_LIMIT, kOutOfMemory, kOutOfMemory, kOutOfMemory},
    Row{ERROR_INVALID_DRIVE, kPathNotFound, kPathFileAccessError, kIllegalFunctionCall},
    Row{ERROR_WRITE_PROTECT, kPermissionDenied, kPermissionDenied, kIllegalFunctionCall},
    Row{ERROR_BAD_UNIT, kDeviceUnavailable, kDeviceUnavailable, kIllegalFunctionCall},
    Row{ERROR_NOT_READY, kDiskNotReady, kDiskNotReady, kIllegalFunctionCall},
    Row{ERROR_BAD_COMMAND, kDeviceIoError, kDeviceIoError, kIllegalFunctionCall},
    Row{ERROR_CRC, kDeviceIoError, kDeviceIoError, kIllegalFunctionCall},
    Row{ERROR_SEEK, kDeviceIoError, kDeviceIoError, kIllegalFunctionCall},
    Row{ERROR_NOT_DOS_DISK, kDiskMediaError, kDiskMediaError, kIllegalFunctionCall},
    Row{ERROR_SECTOR_NOT_FOUND, kDeviceIoError, kDeviceIoError, kIllegalFunctionCall},
    Row{ERROR_OUT_OF_PAPER, kOutOfPaper, kOutOfPaper, kIllegalFunctionCall},
    Row{ERROR_WRITE_FAULT, kDeviceFault, kDeviceFault, kIllegalFunctionCall},
    Row{ERROR_READ_FAULT, kDeviceIoError, kDeviceIoError, kIllegalFunctionCall},
    Row{ERROR_GEN_FAILURE, kDeviceIoError, kDeviceIoError, kIllegalFunctionCall},
    Row{ERROR_SHARING_VIOLATION, kPermissionDenied, kPermissionDenied, kIllegalFunctionCall},
    Row{ERROR_LOCK_VIOLATION, kPermissionDenied, kPermissionDenied, kIllegalFunctionCall},
    Row{ERROR_WRONG_DISK, kDiskMediaError, kDiskMediaError, kIllegalFunctionCall},
    Row{ERROR_IO_DEVICE, kDeviceIoError, kDeviceIoError, kIllegalFunctionCall},
    Row{ERROR_DEVICE_NOT_CONNECTED, kDeviceUnavailable, kDeviceUnavailable, kIllegalFunctionCall},
    Row{ERROR_BAD_NETPATH, kPathNotFound, kPathFileAccessError, kIllegalFunctionCall},
    Row{ERROR_BAD_NET_NAME, kPathNotFound, kPathFileAccessError, kIllegalFunctionCall},
    Row{ERROR_NETWORK_ACCESS_DENIED, kPathFileAccessError, kPathFileAccessError,
        kIllegalFunctionCall},
    Row{ERROR_INVALID_NAME, kPathNotFound, kPathFileAccessError, kIllegalFunctionCall},
    Row{ERROR_FILENAME_EXCED_RANGE, kPathNotFound, kPathFileAccessError, kIllegalFunctionCall},
    Row{ERROR_DIRECTORY, kPathNotFound, kPathFileAccessError, kIllegalFunctionCall},
    Row{ERROR_CANT_RESOLVE_FILENAME, kPathNotFound, kPathFileAccessError, kIllegalFunctionCall},
};

// Scans from the top and returns the first match, so a second row for the same code would have no
// effect. The pointer leads into the constant table and stays valid; null means the code has no
// row, and callers then use their own fallback.
const Row* find(DWORD code) {
  for (const Row& row : kTable)
    if (row.code == code) return &row;
  return nullptr;
}

}  // namespace

ErrorNumber openErrorNumber(std::uint32_t code) {
  const Row* row = find(code);
  return row ? row->onOpen : kFileNotFound;
}

// WindowsFiles passes ERROR_INVALID_HANDLE here for a handle it doesn't know; that code has no
// row, so the result is kPathFileAccessError.
ErrorNumber readErrorNumber(std::uint32_t code) {
  const Row* row = find(code);
  return row ? row->onRead : kPathFileAccessError;
}

ErrorNumber startErrorNumber(std::uint32_t code) {
  const Row* row = find(code);
  // Only the four memory and resource rows differ from the fallback in this column, giving
  // kOutOfMemory.
  return row ? row->onStart : kIllegalFunctionCall;
}

ErrorNumber printerErrorNumber(std::uint32_t /*code*/) { return kDeviceIoError; }

ErrorNumber directoryErrorNumber(std::uint32_t code) {
  // ERROR_ACCESS_DENIED comes through as kPathFileAccessError, but ERROR_FILE_NOT_FOUND,
  // ERROR_TOO_MANY_OPEN_FILES and codes without a row all arrive as kFileNotFound and so leave as
  // kPathNotFound.
  ErrorNumber onOpen = openErrorNumber(code);
  return onOpen == kFileNotFound ? kPathNotFound : onOpen;
}

}  // namespace kelvoma::platform
