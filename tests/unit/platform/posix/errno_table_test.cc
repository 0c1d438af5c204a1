// The errno table: the system's failures and the error numbers they stand
// for, for each kind of operation.
#include "platform/posix/errno_table.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace kelvoma::platform {
namespace {

// Runs five errno mappers through one table, calling each directly with an errno constant, so no
// real system failure has to be provoked. The number depends on the operation as well as the
// errno: ENOENT gives 53 for an open, 5 for a start and 76 for -C, while EAGAIN gives 70 for an
// open or a read but 7 for a start.
TEST(ErrnoTableTest, SystemFailuresGiveTheTableNumbers) {
  const struct {
    const char* operation;
    // The row holds the mapper itself, so a mapper has to work from the errno alone to fit in the
    // table.
    ErrorNumber (*map)(int);
    // POSIX lets EAGAIN and EWOULDBLOCK differ, so read has a row for each; on Linux they are
    // equal and both rows check the same value.
    int errnum;
    ErrorNumber number;
  } cases[] = {
      {"open", openErrorNumber, ENOENT, 53},       {"open", openErrorNumber, EMFILE, 53},
      {"open", openErrorNumber, ENFILE, 53},       {"open", openErrorNumber, EROFS, 53},
      {"open", openErrorNumber, ENOTDIR, 76},      {"open", openErrorNumber, ELOOP, 76},
      {"open", openErrorNumber, ENAMETOOLONG, 76}, {"open", openErrorNumber, EACCES, 75},
      {"open", openErrorNumber, EPERM, 75},        {"open", openErrorNumber, EISDIR, 75},
      {"open", openErrorNumber, EAGAIN, 70},       {"open", openErrorNumber, ETXTBSY, 70},
      {"open", openErrorNumber, ENOMEM, 7},        {"open", openErrorNumber, EIO, 57},
      {"open", openErrorNumber, ENXIO, 68},        {"open", openErrorNumber, ENODEV, 68},
      {"read", readErrorNumber, EAGAIN, 70},       {"read", readErrorNumber, EWOULDBLOCK, 70},
      {"read", readErrorNumber, EIO, 57},          {"read", readErrorNumber, ENOMEM, 7},
      {"read", readErrorNumber, EISDIR, 75},       {"read", readErrorNumber, EBADF, 75},
      {"start", startErrorNumber, ENOMEM, 7},      {"start", startErrorNumber, EAGAIN, 7},
      {"start", startErrorNumber, ENOENT, 5},      {"start", startErrorNumber, EACCES, 5},
      {"start", startErrorNumber, ENOEXEC, 5},     {"start", startErrorNumber, ENOTDIR, 5},
      {"printer", printerErrorNumber, EPIPE, 57},  {"printer", printerErrorNumber, EIO, 57},
      {"-C", directoryErrorNumber, ENOENT, 76},    {"-C", directoryErrorNumber, ENOTDIR, 76},
      {"-C", directoryErrorNumber, EACCES, 75},    {"-C", directoryErrorNumber, EPERM, 75},
      {"-C", directoryErrorNumber, ENOMEM, 7},     {"-C", directoryErrorNumber, EIO, 57},
  };
  // EXPECT_EQ lets the remaining rows run after a mismatch, and since all rows fail at the same
  // source line, the message has to name the operation and errno.
  for (const auto& c : cases)
    EXPECT_EQ(c.map(c.errnum), c.number) << c.operation << ", errno " << c.errnum;
}

}  // namespace
}  // namespace kelvoma::platform
