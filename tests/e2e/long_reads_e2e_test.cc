// Keys while one statement takes long: a list that blocks (a FIFO no one
// opens for writing, one held open without data, a line that stops half
// way) and a list that reads without end (a sparse file of NULs, which are
// dropped). The requests are taken during the read, not at a statement
// boundary that never comes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "e2e_support.h"
#include "process_checks.h"
#include "terminal_checks.h"

namespace kelvoma::e2e {
namespace {

constexpr char kInterrupt[] = "\x03";
constexpr char kSuspend[] = "\x1a";
constexpr long long kTerabyte = 1LL << 40;

/// The bytes kelvoma has read so far, from /proc/PID/io.
long long bytesRead(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  long long value = 0;
  while (io >> name >> value)
    if (name == "rchar:") return value;
  return 0;
}

enum class List { noWriter, noData, halfLine, sparse, sparseCount };

struct LongRead {
  const char* name;
  List list;
};

/// Makes kelvoma.cfg as the case says and tells when kelvoma is inside the read.
class LongReadList {
 public:
  LongReadList(const Scratch& scratch, List kind) : kind_(kind) {
    if (kind == List::noWriter) {
      if (::mkfifo(scratch.file("kelvoma.cfg").c_str(), 0644) != 0)
        throw std::runtime_error("mkfifo");
    } else if (kind == List::sparse || kind == List::sparseCount) {
      scratch.write("kelvoma.cfg", kind == List::sparse ? "1\r\n" : "");
      const int fd = ::open(scratch.file("kelvoma.cfg").c_str(), O_WRONLY | O_CLOEXEC);
      supported_ = fd >= 0 && ::ftruncate(fd, kTerabyte) == 0;
      if (fd >= 0) ::close(fd);
    } else {
      fifo_ = std::make_unique<SlowList>(scratch);
      if (kind == List::halfLine) fifo_->feed("3\r\nA.S");
    }
  }
  bool supported() const { return supported_; }
  bool inside(pid_t pid) const {
    if (kind_ == List::sparse || kind_ == List::sparseCount) return bytesRead(pid) > (16LL << 20);
    if (fifo_ && fifo_->pending() != 0) return false;
    // Blocked in the open or the read, or waiting until the list can be read.
    return sleepsIn(pid, SYS_openat) || sleepsIn(pid, SYS_read) || sleepsIn(pid, kSignalWaitCall);
  }

 private:
  List kind_;
  bool supported_ = true;
  std::unique_ptr<SlowList> fifo_;
};

const LongRead kCases[] = {
    {"a FIFO no one opens for writing", List::noWriter},
    {"a FIFO held open without data", List::noData},
    {"a FIFO that stops half way through a line", List::halfLine},
    {"a terabyte of NULs", List::sparse},
    {"a terabyte of NULs where the count should be", List::sparseCount},
};

TEST(LongReads, InterruptKeyTakesTheBreakEndDuringTheRead) {
  for (const LongRead& c : kCases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    LongReadList list(scratch, c.list);
    if (!list.supported()) {
      ADD_FAILURE() << "no sparse file of a terabyte here: " << std::strerror(errno);
      continue;
    }
    Session session;
    session.start(kelvomaOptions(scratch));
    ASSERT_TRUE(eventually([&] { return list.inside(session.pid()) || !session.running(); }))
        << session.dump();
    session.send(kInterrupt);
    ASSERT_TRUE(session.waitForScreenText("*Break*")) << session.dump();
    ASSERT_TRUE(waitForKeyWait(session));
    EXPECT_EQ(session.row(1), "*Break*");
    EXPECT_EQ(session.row(2), "Hit any key to return to system");
    session.send("x");
    EXPECT_EQ(session.waitExit(), 130) << session.dump();
    EXPECT_TRUE(terminalIsBack(session)) << session.dump();
  }
}

TEST(LongReads, SuspendKeyPausesDuringTheRead) {
  for (const LongRead& c : {kCases[1], kCases[3]}) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    LongReadList list(scratch, c.list);
    if (!list.supported()) continue;  // reported above
    Session session;
    session.start(kelvomaOptions(scratch));
    ASSERT_TRUE(eventually([&] { return list.inside(session.pid()) || !session.running(); }))
        << session.dump();
    session.send(kSuspend);
    ASSERT_TRUE(eventually([&] { return pausedForKey(session); })) << session.dump();
    // The interrupt key while paused resumes; the read goes on.
    session.send(kInterrupt);
    ASSERT_TRUE(eventually([&] { return !readsKeys(session) && list.inside(session.pid()); }))
        << session.dump();
    EXPECT_EQ(session.findRow("*Break*"), 0);
    session.send(kInterrupt);
    ASSERT_TRUE(waitForKeyWait(session));
    EXPECT_EQ(session.row(1), "*Break*");
    session.send("x");
    EXPECT_EQ(session.waitExit(), 130) << session.dump();
    EXPECT_TRUE(terminalIsBack(session)) << session.dump();
  }
}

// Started with 1,100 descriptors open (a parent that leaves them to its
// children), kelvoma's own list and terminal take numbers past 1023: the
// waits on them (the FIFO's read, the pause's key) hold as ever.
TEST(LongReads, ThousandsOfInheritedDescriptorsChangeNothing) {
  Scratch scratch;
  scratch.write("A.SCR", "screen A");
  SlowList list(scratch);
  Options options = kelvomaOptions(scratch, {"COMSPEC=" + scratch.recorder()});
  options.argv = {
      "/bin/bash", "-c",
      "ulimit -n 4096 || exit 99; for fd in $(seq 3 1102); do eval \"exec $fd</dev/null\"; "
      "done; exec \"$0\"",
      KELVOMA_BIN};
  Session session;
  session.start(options);
  const auto descriptors = [&] {
    const std::string fds = "/proc/" + std::to_string(session.pid()) + "/fd";
    return std::distance(std::filesystem::directory_iterator(fds),
                         std::filesystem::directory_iterator{});
  };
  ASSERT_TRUE(eventually([&] {
    return !session.running() || (sleepsIn(session.pid(), kSignalWaitCall) && descriptors() > 1104);
  })) << session.dump();
  session.send(kSuspend);
  ASSERT_TRUE(eventually([&] { return pausedForKey(session); })) << session.dump();
  session.send("x");
  ASSERT_TRUE(eventually([&] { return !readsKeys(session); })) << session.dump();
  list.feed("1\r\nA.SCR \r\nDEST\r\n");
  list.close();
  EXPECT_EQ(session.waitExit(), 0) << session.dump();
  EXPECT_EQ(scratch.read("args"), "/C\ncopy A.SCR DEST\n");
  EXPECT_TRUE(terminalIsBack(session)) << session.dump();
}

}  // namespace
}  // namespace kelvoma::e2e
