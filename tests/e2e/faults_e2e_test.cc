// kelvoma on a real system that lets it down: a list file fed through a FIFO
// that ends early or comes in pieces, a destination on a full file system, a
// destination directory it may not write, a list file it may not read, and
// SIGTERM or SIGHUP at points all through a run. Whatever happens, the
// destination is the old file or the new one, the exit status says how the
// run ended, and the terminal is as the shell left it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "key_wait.h"

namespace kelvoma::e2e {
namespace {

using namespace std::chrono_literals;

/// The terminal as the shell left it: the same settings, colours and scroll
/// region reset, the cursor shown.
void expectTerminalPutBack(const Session& session) {
  termios now = session.terminalSettings();
  const termios& before = session.initialTerminalSettings();
  EXPECT_EQ(now.c_iflag, before.c_iflag);
  EXPECT_EQ(now.c_oflag, before.c_oflag);
  EXPECT_EQ(now.c_cflag, before.c_cflag);
  EXPECT_EQ(now.c_lflag, before.c_lflag);
  EXPECT_EQ(std::memcmp(now.c_cc, before.c_cc, sizeof now.c_cc), 0);
  EXPECT_TRUE(session.scrollRegionIsWholeScreen());
  EXPECT_TRUE(session.pen().isDefault()) << session.pen();
  EXPECT_TRUE(session.cursor().visible);
}

std::vector<std::string> entriesOf(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

/// Polls `done` until it holds; false after the deadline (failure detection
/// only) or once the session has ended.
bool pollUntil(const Session& session, const std::function<bool()>& done,
               std::chrono::milliseconds timeout = kDefaultTimeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (!session.running() || std::chrono::steady_clock::now() > deadline) return done();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

/// The write end of a FIFO, opened once kelvoma has opened the read end.
class Feeder {
 public:
  Feeder(const Session& session, const std::string& path) {
    ::signal(SIGPIPE, SIG_IGN);  // a reader that died fails the write instead
    pollUntil(session, [&] {
      fd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      return fd_ >= 0;
    });
    if (fd_ >= 0) ::fcntl(fd_, F_SETFL, 0);
  }
  ~Feeder() { end(); }
  bool opened() const { return fd_ >= 0; }
  void feed(const std::string& bytes) {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  /// Feeds `bytes` and waits until kelvoma has read them, so that each piece
  /// reaches it on its own.
  void feedPiece(const Session& session, const std::string& bytes) {
    feed(bytes);
    ASSERT_TRUE(pollUntil(session,
                          [&] {
                            int count = 0;
                            return ::ioctl(fd_, FIONREAD, &count) == 0 && count == 0;
                          }))
        << "kelvoma did not read \"" << escapeBytes(bytes) << "\"\n"
        << session.dump();
  }
  void end() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// ------------------------------------------------ a list file that ends early

// The list comes through a FIFO, line by line, each read before the next, and the
// FIFO's name is gone before the first byte. A list that ends before its last
// line is error 62 with the report; a whole one gives the normal run.
TEST(ListFeedTest, ListEndingEarlyIsInputPastEnd) {
  Scratch scratch;
  ASSERT_EQ(::mkfifo(scratch.file("kelvoma.cfg").c_str(), 0644), 0);
  Session session;
  session.start(kelvomaOptions(scratch));
  Feeder feeder(session, scratch.file("kelvoma.cfg"));
  ASSERT_TRUE(feeder.opened()) << session.dump();
  ::unlink(scratch.file("kelvoma.cfg").c_str());
  // At noon a count of 3 picks entry 2; the list stops right after it.
  for (const char* piece : {"3\r\n", "A.SCR \r\n", "B.SCR \r\n"}) {
    ASSERT_NO_FATAL_FAILURE(feeder.feedPiece(session, piece));
  }
  feeder.end();
  ASSERT_TRUE(waitForKeyWait(session));
  EXPECT_NE(session.findRow("Input past end of file in line No line number in module KELVOMA "), 0)
      << session.dump();
  session.send("x");
  EXPECT_EQ(session.waitExit(), 62);
  expectTerminalPutBack(session);
}

TEST(ListFeedTest, ListInPiecesGivesTheNormalRun) {
  Scratch scratch;
  scratch.write("B.SCR", "new screen");
  scratch.write("SCREEN.DAT", "old screen");
  ASSERT_EQ(::mkfifo(scratch.file("kelvoma.cfg").c_str(), 0644), 0);
  Session session;
  session.start(kelvomaOptions(scratch));
  Feeder feeder(session, scratch.file("kelvoma.cfg"));
  ASSERT_TRUE(feeder.opened()) << session.dump();
  // Pieces cut in the middle of line ends and names.
  for (const char* piece :
       {"3", "\r", "\nA.SCR \r", "\nB.S", "CR \r\nC.SCR \r\nSCREEN", ".DAT\r\n"}) {
    ASSERT_NO_FATAL_FAILURE(feeder.feedPiece(session, piece));
  }
  feeder.end();
  EXPECT_EQ(session.waitExit(), 0) << session.dump();
  EXPECT_EQ(scratch.read("SCREEN.DAT"), "new screen");
  expectTerminalPutBack(session);
}

// ------------------------------------------------ a full file system

// The destination lies on a tmpfs too small for the new screen. The copy
// fails with its message; kelvoma ends normally with status 3 (the copy was
// not made) and the old screen is whole.
TEST(DestinationFaultTest, FullFileSystemLeavesTheOldScreen) {
  Scratch scratch;
  const std::string small = scratch.file("SMALL");
  ASSERT_EQ(::mkdir(small.c_str(), 0755), 0);
  // A mount namespace of this test's own, so that the tmpfs is seen only here
  // and by the programs started from here.
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << ")";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{small};
  scratch.write("SMALL/SCREEN.DAT", "old screen");
  scratch.write("BIG.SCR", std::string(256 * 1024, 'n'));
  scratch.write("kelvoma.cfg", "1\r\nBIG.SCR \r\nSMALL\\SCREEN.DAT\r\n");

  Session session;
  session.start(kelvomaOptions(scratch));
  EXPECT_EQ(session.waitExit(), 3) << session.dump();
  EXPECT_NE(session.findRow("Insufficient disk space"), 0) << session.dump();
  EXPECT_EQ(scratch.read("SMALL/SCREEN.DAT"), "old screen");
  EXPECT_EQ(entriesOf(small), std::vector<std::string>{"SCREEN.DAT"});
  expectTerminalPutBack(session);
}

// ------------------------------------------------ refused rights

/// Options that run kelvoma as the unprivileged user 65534 when the suite
/// runs as root (root passes every permission check); false when that cannot
/// be done.
bool withoutPrivileges(Options& options, const Scratch& scratch) {
  if (::geteuid() != 0) return true;
  if (::access("/usr/bin/setpriv", X_OK) != 0) return false;
  ::chmod(scratch.path().c_str(), 0755);
  options.fakeTime
      .clear();  // libfaketime's shared memory belongs to root; one entry needs no clock
  options.argv.insert(options.argv.begin(),
                      {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  return true;
}

TEST(DestinationFaultTest, DirectoryWithoutWritePermissionLeavesTheOldScreen) {
  Scratch scratch;
  ASSERT_EQ(::mkdir(scratch.file("OUT").c_str(), 0755), 0);
  scratch.write("OUT/SCREEN.DAT", "old screen");
  ::chmod(scratch.file("OUT/SCREEN.DAT").c_str(), 0666);
  // The copying user's own file, which a replace would keep as it is.
  if (::geteuid() == 0 && ::chown(scratch.file("OUT/SCREEN.DAT").c_str(), 65534, 65534) != 0)
    GTEST_SKIP() << "cannot give the file to the unprivileged user";
  ::chmod(scratch.file("OUT").c_str(), 0555);
  scratch.write("NEW.SCR", "new screen");
  scratch.write("kelvoma.cfg", "1\r\nNEW.SCR \r\nOUT\\SCREEN.DAT\r\n");
  Options options = kelvomaOptions(scratch);
  if (!withoutPrivileges(options, scratch)) GTEST_SKIP() << "cannot drop root rights";

  Session session;
  session.start(options);
  EXPECT_EQ(session.waitExit(), 3) << session.dump();
  EXPECT_NE(session.findRow("Access denied"), 0) << session.dump();
  EXPECT_EQ(scratch.read("OUT/SCREEN.DAT"), "old screen");
  EXPECT_EQ(entriesOf(scratch.file("OUT")), std::vector<std::string>{"SCREEN.DAT"});
  expectTerminalPutBack(session);
}

// A list file that may not be read is error 75, reported, and its number is
// the exit status.
TEST(DestinationFaultTest, UnreadableListIsPathFileAccessError) {
  Scratch scratch;
  scratch.write("kelvoma.cfg", "1\r\nNEW.SCR \r\nSCREEN.DAT\r\n");
  ::chmod(scratch.file("kelvoma.cfg").c_str(), 0000);
  Options options = kelvomaOptions(scratch);
  if (!withoutPrivileges(options, scratch)) GTEST_SKIP() << "cannot drop root rights";

  Session session;
  session.start(options);
  ASSERT_TRUE(waitForKeyWait(session));
  EXPECT_NE(session.findRow("Path/File access error in line No line number in module KELVOMA "), 0)
      << session.dump();
  session.send("x");
  EXPECT_EQ(session.waitExit(), 75);
  EXPECT_FALSE(scratch.exists("SCREEN.DAT"));
  expectTerminalPutBack(session);
}

// ------------------------------------------------ sudden ends

// (Ends.SuddenEndsLeaveTheTerminalUsable covers the key prompt and a blocked
// read of the list; these are the other places a signal can find kelvoma.)

const std::string kList = "3\r\nA.SCR \r\nB.SCR \r\nC.SCR \r\nSCREEN.DAT\r\n";

void writeScreens(const Scratch& scratch) {
  scratch.write("B.SCR", "new screen");
  scratch.write("SCREEN.DAT", "old screen");
}

class RandomMomentTest : public ::testing::TestWithParam<int> {};

// A whole run, killed after a random delay: before kelvoma has its handlers,
// while it draws, while the interpreter copies, or after it has ended. It
// ends normally or dies of the signal; the terminal is put back either way,
// and the destination is the old screen or the new one.
TEST_P(RandomMomentTest, TerminalIsPutBackAndTheScreenWhole) {
  const int signal = GetParam();
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("random seed " + std::to_string(seed));
  std::mt19937 random(seed);
  for (int round = 0; round < 5; ++round) {
    // A whole run takes a few milliseconds here.
    const int delay = std::uniform_int_distribution<int>(0, 6000)(random);
    SCOPED_TRACE("killed after " + std::to_string(delay) + " us");
    Scratch scratch;
    writeScreens(scratch);
    scratch.write("kelvoma.cfg", kList);
    Session session;
    session.start(kelvomaOptions(scratch));
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    session.kill(signal);
    const int status = session.waitExit();
    EXPECT_TRUE(status == 0 || status == 128 + signal) << status << "\n" << session.dump();
    const std::string screen = scratch.read("SCREEN.DAT");
    EXPECT_TRUE(screen == "old screen" || screen == "new screen") << screen;
    if (status == 0) {
      EXPECT_EQ(screen, "new screen");
    }
    expectTerminalPutBack(session);
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, RandomMomentTest, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

enum class Moment { paused, interpreterRuns };

struct KillCase {
  int signal;
  Moment moment;
  const char* name;
};

class SuddenEndTest : public ::testing::TestWithParam<KillCase> {};

// Paused between two statements the terminal reads single keys; while the
// interpreter runs it is handed over. kelvoma dies of the signal and puts it back.
TEST_P(SuddenEndTest, TerminalIsPutBack) {
  const KillCase& c = GetParam();
  Scratch scratch;
  writeScreens(scratch);
  std::vector<std::string> env;
  if (c.moment == Moment::paused) {
    ASSERT_EQ(::mkfifo(scratch.file("kelvoma.cfg").c_str(), 0644), 0);
  } else {
    scratch.write("kelvoma.cfg", kList);
    // An interpreter that tells it runs, then waits to be ended.
    scratch.write("slow.sh",
                  "#!/bin/sh\necho $$ > '" + scratch.file("running.tmp") + "'\nmv '" +
                      scratch.file("running.tmp") + "' '" + scratch.file("running") +
                      "'\nexec sleep 30\n",
                  true);
    env.push_back("COMSPEC=" + scratch.file("slow.sh"));
  }

  Session session;
  session.start(kelvomaOptions(scratch, env));
  std::optional<Feeder> feeder;
  if (c.moment == Moment::paused) {
    feeder.emplace(session, scratch.file("kelvoma.cfg"));
    ASSERT_TRUE(feeder->opened()) << session.dump();
    feeder->feed("1000\r\n");
    session.send("\x1a");  // the suspend key: a pause request
    // The check before the next statement takes it, whenever the key's signal
    // lands: lines are fed one by one until kelvoma pauses.
    auto paused = [&] { return (session.terminalSettings().c_lflag & ICANON) == 0; };
    bool held = false;
    for (int line = 0; line < 500 && !held; ++line) {
      feeder->feed("A\r\n");
      held = pollUntil(session, paused, 20ms);
    }
    ASSERT_TRUE(held) << "kelvoma did not pause\n" << session.dump();
  } else {
    ASSERT_TRUE(pollUntil(session, [&] { return scratch.exists("running"); })) << session.dump();
  }
  session.kill(c.signal);
  const int status = session.waitExit();
  if (c.moment == Moment::interpreterRuns) ::kill(std::stoi(scratch.read("running")), SIGKILL);
  EXPECT_EQ(status, 128 + c.signal) << session.dump();
  EXPECT_EQ(scratch.read("SCREEN.DAT"), "old screen");
  expectTerminalPutBack(session);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SuddenEndTest,
    ::testing::Values(KillCase{SIGTERM, Moment::paused, "Paused"},
                      KillCase{SIGHUP, Moment::paused, "Paused"},
                      KillCase{SIGTERM, Moment::interpreterRuns, "InterpreterRuns"},
                      KillCase{SIGHUP, Moment::interpreterRuns, "InterpreterRuns"}),
    [](const auto& info) {
      return std::string(sigabbrev_np(info.param.signal)) + info.param.name;
    });

}  // namespace
}  // namespace kelvoma::e2e
