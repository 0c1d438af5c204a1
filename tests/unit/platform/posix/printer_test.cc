// The print echo's spooler through the POSIX printer, with a stand-in `lp`
// in PATH: a spooler that leaves before it has taken the whole job gives
// its verdict at the end of the job, whenever its leaving is seen.
#include "platform/posix/printer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "scratch_directory.h"

namespace kelvoma::platform {
namespace {

TEST(PosixPrinterTest, ASpoolerThatLeftEarlyIsADeviceErrorAtTheEnd) {
  ScratchDirectory scratch("kelvoma-printer");
  const std::string here = std::filesystem::current_path();
  // Says why, leaves its input unread, and tells that it has gone.
  scratch.write("lp", "#!/bin/sh\nexec 0<&-\necho 'lp: no scheduler' >&2\ntouch '" + here +
                          "/LEFT'\nexit 0\n");
  ASSERT_EQ(::chmod("lp", 0755), 0);
  std::optional<std::string> path;
  if (const char* now = ::getenv("PATH")) path = now;
  ::setenv("PATH", (here + ":/usr/bin:/bin").c_str(), 1);
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &before);  // as kelvoma has it

  PosixPrinter printer;
  EXPECT_EQ(printer.write("first line\r\n"), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists("LEFT") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(std::filesystem::exists("LEFT"));
  // Its end of the pipe is closed by now: the writes go nowhere, and fail
  // nothing yet.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(printer.write(std::string(70000, 'x')), 0);
  EXPECT_EQ(printer.close(), kDeviceIoError);
  EXPECT_EQ(printer.refusal(), "lp: no scheduler\n");

  sigaction(SIGPIPE, &before, nullptr);
  if (path)
    ::setenv("PATH", path->c_str(), 1);
  else
    ::unsetenv("PATH");
}

}  // namespace
}  // namespace kelvoma::platform
