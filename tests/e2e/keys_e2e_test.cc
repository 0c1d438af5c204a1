// The interrupt, suspend and quit keys on a real terminal, while kelvoma reads
// a list file that arrives slowly through a FIFO: the break end, the pause,
// the print echo to the spooler, and the keys kelvoma leaves to others.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "e2e_support.h"
#include "process_checks.h"

namespace kelvoma::e2e {
namespace {

constexpr char kInterrupt[] = "\x03";
constexpr char kSuspend[] = "\x1a";
constexpr char kQuit[] = "\x1c";

class KeysTest : public testing::Test {
 protected:
  /// kelvoma itself in the terminal.
  void startKelvoma(std::vector<std::string> env = {}) {
    session.start(kelvomaOptions(scratch, withComspec(std::move(env))));
  }
  /// A shell runs `script` in the terminal; "$0" in it is kelvoma.
  void startInShell(const std::string& script, std::vector<std::string> env = {}) {
    Options options = kelvomaOptions(scratch, withComspec(std::move(env)));
    options.argv = {"/bin/sh", "-c", script, KELVOMA_BIN};
    session.start(options);
  }

  /// Feeds one more line each time kelvoma has read everything fed so far,
  /// until `reached` holds: the keys sent before act at the next statement
  /// boundary, whenever the signal lands.
  testing::AssertionResult feedUntil(const std::function<bool()>& reached,
                                     const std::string& line = "A\r\n") {
    for (FeedPace pace; pace.another();) {
      if (reached()) return testing::AssertionSuccess();
      list.feed(line);
      if (!eventually([&] { return list.pending() == 0 || reached() || !session.running(); }))
        return testing::AssertionFailure() << "kelvoma stopped reading\n" << session.dump();
      if (!session.running() && !reached())
        return testing::AssertionFailure() << "kelvoma ended\n" << session.dump();
    }
    return testing::AssertionFailure() << "never reached\n" << session.dump();
  }
  testing::AssertionResult drained() {
    if (eventually([&] { return list.pending() == 0; })) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "kelvoma did not read the list\n" << session.dump();
  }
  testing::AssertionResult keyMode(bool on) {
    if (eventually([&] { return readsKeys(session) == on; })) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "key mode never " << (on ? "on" : "off") << "\n"
                                       << session.dump();
  }

  Scratch scratch;
  SlowList list{scratch};
  Session session;

 private:
  std::vector<std::string> withComspec(std::vector<std::string> env) {
    for (const std::string& entry : env)
      if (entry.starts_with("COMSPEC=")) return env;
    env.push_back("COMSPEC=" + scratch.recorder());
    return env;
  }
};

TEST_F(KeysTest, InterruptKeyInTheCountingLoopTakesTheBreakEnd) {
  startKelvoma();
  list.feed("1000\r\nA\r\n");  // the pick lies far beyond what is fed
  ASSERT_TRUE(drained());
  session.send(kInterrupt);
  ASSERT_TRUE(feedUntil([&] { return session.row(1).find("*Break*") != std::string::npos; }));

  EXPECT_EQ(session.row(1), "*Break*");  // where the cursor stood after the clear
  ASSERT_TRUE(session.waitForText(2, "Hit any key to return to system"));
  ASSERT_TRUE(keyMode(true));
  // At the key prompt the interrupt key is recorded and never taken: the
  // wait goes on and one ordinary key ends it.
  session.send(kInterrupt);
  session.send("x");
  EXPECT_EQ(session.waitExit(), 130);
  EXPECT_EQ(session.row(2), "Hit any key to return to system");
  EXPECT_FALSE(scratch.exists("args"));
  // A clean end (not death by SIGINT): settings, scroll region and pen put back.
  const termios now = session.terminalSettings();
  EXPECT_TRUE(now.c_lflag & ICANON);
  EXPECT_TRUE(now.c_lflag & ECHO);
  EXPECT_TRUE(session.scrollRegionIsWholeScreen());
  EXPECT_TRUE(session.pen().isDefault());
}

TEST_F(KeysTest, SuspendKeyHoldsTheProgramUntilAKeyOrTheInterruptKey) {
  // The shell traps the interrupt key for itself; kelvoma starts with it at
  // its default.
  startInShell(R"(trap : INT; "$0"; echo "DONE $?"; read x; echo "GOT[$x]")");
  list.feed("1000\r\nA\r\n");
  ASSERT_TRUE(drained());

  session.send(kSuspend);
  ASSERT_TRUE(feedUntil([&] { return pausedForKey(session); }));
  // Held between two statements: what is fed now is not read.
  list.feed("A\r\nA\r\nA\r\n");
  EXPECT_GT(list.pending(), 0);
  EXPECT_TRUE(session.running());

  // An ordinary key resumes, and is consumed.
  session.send("x");
  ASSERT_TRUE(keyMode(false));
  ASSERT_TRUE(drained());

  // The interrupt key while paused resumes instead of ending.
  session.send(kSuspend);
  ASSERT_TRUE(feedUntil([&] { return readsKeys(session); }));
  list.feed("A\r\n");
  session.send(kInterrupt);
  ASSERT_TRUE(keyMode(false));
  ASSERT_TRUE(drained());

  // A key that sends a sequence (the up arrow) resumes, and is consumed whole.
  session.send(kSuspend);
  ASSERT_TRUE(feedUntil([&] { return pausedForKey(session); }));
  list.feed("A\r\n");
  session.send("\x1b[A");
  ASSERT_TRUE(keyMode(false));
  ASSERT_TRUE(drained());

  list.close();  // the list runs out before the pick: the quiet end
  ASSERT_TRUE(session.waitForScreenText("DONE 0"));
  session.send("\r");
  ASSERT_TRUE(session.waitForScreenText("GOT[]"));  // neither key reached the shell
  EXPECT_EQ(session.waitExit(), 0);
}

TEST_F(KeysTest, KeysTypedDuringTheRunStayForTheShell) {
  startInShell(R"(trap : QUIT; "$0"; echo "DONE $?"; read x; echo "GOT[$x]")");
  list.feed("1000\r\nA\r\n");
  ASSERT_TRUE(drained());
  session.send("abc");
  // A request key does not discard what was typed before it.
  session.send(kQuit);
  session.send("def");
  // Nor is what was typed before the pause the key that ends it: the pause
  // holds, and the key that ends it then stays queued behind the others.
  session.send(kSuspend);
  ASSERT_TRUE(feedUntil([&] { return pausedForKey(session); }));
  list.feed("A\r\n");
  EXPECT_GT(list.pending(), 0);
  session.send("g");
  ASSERT_TRUE(keyMode(false));
  ASSERT_TRUE(drained());
  list.close();  // the list runs out: the quiet end
  ASSERT_TRUE(session.waitForScreenText("DONE 0"));
  session.send("\r");
  ASSERT_TRUE(session.waitForScreenText("GOT[abcdefg]"));
  EXPECT_EQ(session.waitExit(), 0);
}

TEST_F(KeysTest, KeysTypedBeforeAndWhileTheInterpreterRunsStayForTheShell) {
  // The interpreter stand-in says when it runs and waits until it is told to end.
  scratch.write(
      "slow.sh",
      "#!/bin/sh\necho RUNNING\nwhile [ ! -e '" + scratch.file("go") + "' ]; do sleep 0.01; done\n",
      true);
  startInShell(R"("$0"; echo "DONE $?"; read x; echo "GOT[$x]")",
               {"COMSPEC=" + scratch.file("slow.sh")});
  list.feed("1\r\nA \r\n");
  ASSERT_TRUE(drained());
  session.send("abc");
  list.feed("B\r\n");
  list.close();
  ASSERT_TRUE(session.waitForScreenText("RUNNING"));
  session.send("def");
  ASSERT_TRUE(session.waitForScreenText("def"));  // the interpreter's terminal echoes it
  scratch.write("go", "");
  ASSERT_TRUE(session.waitForScreenText("DONE 0"));
  session.send("\r");
  ASSERT_TRUE(session.waitForScreenText("GOT[abcdef]"));
  EXPECT_EQ(session.waitExit(), 0);
  // The report stays on the screen: the cursor was not taken back over it.
  EXPECT_EQ(session.row(1), "New screen is located in:B");
}

TEST(KeysEchoTest, QuitKeySwitchesThePrintEchoToTheSpooler) {
  std::string rule;  // the echo is text of the locale, UTF-8 here
  for (int i = 0; i < 68; ++i) rule += "\u2550";
  const std::string report = "New screen is located in: DEST\r\nIt contains:B.SCR\r\n" + rule +
                             "\r\nRemember to get our productions from Marbelquintos (+99) 51 62 "
                             "80 17\r\n" +
                             rule + "\r\n";
  const struct {
    int presses;
    bool printed;
  } cases[] = {{1, true}, {2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.presses);
    Scratch own;
    SlowList slow(own);
    ::mkdir(own.file("bin").c_str(), 0755);
    own.write("bin/lp",
              "#!/bin/sh\ncat > '" + own.file("printed") + "'\necho ended > '" +
                  own.file("lp-ended") + "'\n",
              true);
    // The interpreter waits until the interrupt key ends it.
    own.write("interpreter", "#!/bin/sh\necho INTERPRETER\nexec sleep 60\n", true);
    const char* path = std::getenv("PATH");
    Session run;
    run.start(kelvomaOptions(own, {"COMSPEC=" + own.file("interpreter"),
                                   "PATH=" + own.file("bin") + ":" + (path ? path : "/usr/bin")}));
    slow.feed("3\r\nA.SCR\r\nB.SCR\r\n");  // entry 2 is picked; the destination loop reads on
    ASSERT_TRUE(eventually([&] { return slow.pending() == 0; }));

    for (int press = 0; press < c.presses; ++press) {
      // The suspend key after the quit key: once paused, the echo request
      // has been taken.
      run.send(kQuit);
      run.send(kSuspend);
      for (FeedPace pace; !pausedForKey(run);) {
        ASSERT_TRUE(pace.another()) << run.dump();
        slow.feed("C.SCR\r\n");
        ASSERT_TRUE(eventually([&] { return slow.pending() == 0 || pausedForKey(run); }));
      }
      run.send("x");
      ASSERT_TRUE(eventually([&] { return !readsKeys(run); }));
    }
    slow.feed(" DEST\r\n");
    slow.close();

    ASSERT_TRUE(run.waitForScreenText("INTERPRETER"));
    // The interrupt key now reaches the interpreter only (and not the
    // spooler); the interpreter dies of it, so the copy was not made.
    run.send(kInterrupt);
    EXPECT_EQ(run.waitExit(), 3);
    EXPECT_EQ(run.row(2), "It contains:B.SCR");
    if (c.printed) {
      EXPECT_EQ(escapeBytes(own.read("printed")), escapeBytes(report));
      EXPECT_TRUE(own.exists("lp-ended"));
    } else {
      EXPECT_FALSE(own.exists("printed"));
    }
  }
}

}  // namespace
}  // namespace kelvoma::e2e
