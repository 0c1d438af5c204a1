// The Windows error codes and the error numbers they become, by operation.
#include "platform/windows/error_table.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace kelvoma::platform {
namespace {

// Checks that the number for a Windows error code depends on the operation that met it. Each row
// holds one code with the numbers expected from opening, reading and starting a program:
// ERROR_FILE_NOT_FOUND gives 53, 75 and 5.
struct Case {
  DWORD code;
  ErrorNumber onOpen, onRead, onStart;
};

TEST(ErrorTable, EachCodeGivesItsNumberForEachOperation) {
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, 53, 75, 5},      {ERROR_PATH_NOT_FOUND, 76, 75, 5},
      {ERROR_ACCESS_DENIED, 75, 75, 5},       {ERROR_SHARING_VIOLATION, 70, 70, 5},
      {ERROR_LOCK_VIOLATION, 70, 70, 5},      {ERROR_WRITE_PROTECT, 70, 70, 5},
      {ERROR_NOT_READY, 71, 71, 5},           {ERROR_NOT_ENOUGH_MEMORY, 7, 7, 7},
      {ERROR_OUTOFMEMORY, 7, 7, 7},           {ERROR_BAD_UNIT, 68, 68, 5},
      {ERROR_OUT_OF_PAPER, 27, 27, 5},        {ERROR_WRITE_FAULT, 25, 25, 5},
      {ERROR_NOT_DOS_DISK, 72, 72, 5},        {ERROR_CRC, 57, 57, 5},
      {ERROR_GEN_FAILURE, 57, 57, 5},         {ERROR_INVALID_DRIVE, 76, 75, 5},
      {ERROR_TOO_MANY_OPEN_FILES, 53, 75, 5}, {ERROR_BAD_EXE_FORMAT, 53, 75, 5},
      {ERROR_INVALID_FUNCTION, 53, 75, 5},  // a directory read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(openErrorNumber(c.code), c.onOpen);
    EXPECT_EQ(readErrorNumber(c.code), c.onRead);
    EXPECT_EQ(startErrorNumber(c.code), c.onStart);
    EXPECT_EQ(printerErrorNumber(c.code), 57);
    // -C DIR: an open's number, but a missing directory is a path not found.
    EXPECT_EQ(directoryErrorNumber(c.code), c.onOpen == 53 ? 76 : c.onOpen);
  }
}

}  // namespace
}  // namespace kelvoma::platform
