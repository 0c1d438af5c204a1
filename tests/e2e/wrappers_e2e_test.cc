// kelvoma started by a wrapper (sh -c, a #!/bin/sh script, make, faketime)
// that shares its process group: the interrupt, suspend and quit keys act on
// kelvoma as when it runs alone, never stop or kill the wrapper, and the
// wrapper gets the terminal back as it was, with nothing left in its input.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>

#include <cstdlib>
#include <string>

#include "e2e_support.h"
#include "key_wait.h"
#include "process_checks.h"

namespace kelvoma::e2e {
namespace {

constexpr char kInterrupt[] = "\x03";
constexpr char kSuspend[] = "\x1a";
constexpr char kQuit[] = "\x1c";

enum class Wrapper { shellCommand, script, make, faketime };

std::string wrapperName(const testing::TestParamInfo<Wrapper>& info) {
  switch (info.param) {
    case Wrapper::shellCommand:
      return "ShellCommand";
    case Wrapper::script:
      return "Script";
    case Wrapper::make:
      return "Make";
    case Wrapper::faketime:
      return "Faketime";
  }
  return "Unknown";
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

class WrapperTest : public testing::TestWithParam<Wrapper> {
 protected:
  /// An interactive shell in the terminal (so that the wrapper is a job of
  /// its own, as from a user's shell) starts the wrapper, which notes the
  /// terminal's settings, runs kelvoma, says how it ended, notes the settings
  /// again and reads one line from the terminal.
  void startWrapped(std::vector<std::string> env = {}) {
    env.insert(env.end(), {"COMSPEC=" + scratch.recorder(), "PS1=$ ", "HISTFILE=/dev/null"});
    Options options = kelvomaOptions(scratch, env);
    options.argv = {"/bin/bash", "--norc", "--noprofile", "-i"};
    std::string kelvoma = KELVOMA_BIN;
    if (GetParam() == Wrapper::faketime) kelvoma = "faketime \"2026-12-24 12:00:00\" " + kelvoma;
    const std::string body = "stty -a > before; " + kelvoma +
                             "; echo \"DONE $?\"; stty -a > after; read x; echo \"GOT[$x]\"";
    std::string command;
    switch (GetParam()) {
      case Wrapper::shellCommand:
      case Wrapper::faketime:
        command = "sh -c '" + body + "'";
        break;
      case Wrapper::script:
        scratch.write("wrapper.sh", "#!/bin/sh\n" + body + "\n", true);
        command = "./wrapper.sh";
        break;
      case Wrapper::make:
        scratch.write("Makefile", "all:\n\t@" + replaceAll(body, "$", "$$") + "\n");
        command = "make -s";
        break;
    }
    session.start(options);
    ASSERT_TRUE(session.waitForScreenText("$"));
    session.send(command + "; echo W''RAPPER $?\r");
  }

  /// Feeds one more line each time kelvoma has read everything fed so far,
  /// until `reached` holds.
  testing::AssertionResult feedUntil(const std::function<bool()>& reached) {
    for (FeedPace pace; pace.another();) {
      if (reached()) return testing::AssertionSuccess();
      list.feed("A \r\n");
      if (!eventually([&] { return list.pending() == 0 || reached() || !session.running(); }))
        return testing::AssertionFailure() << "kelvoma stopped reading\n" << session.dump();
      if (!session.running()) return testing::AssertionFailure() << "ended\n" << session.dump();
    }
    return testing::AssertionFailure() << "never reached\n" << session.dump();
  }

  /// After kelvoma said how it ended: the wrapper was neither stopped nor
  /// killed, has the terminal as before and reads exactly what is typed.
  void expectWrapperGoesOn(int status) {
    ASSERT_TRUE(session.waitForScreenText("DONE " + std::to_string(status)));
    ASSERT_TRUE(eventually([&] { return scratch.exists("after") || !session.running(); }));
    EXPECT_EQ(stoppedInSession(session), 0);
    session.send("typed\r");
    ASSERT_TRUE(session.waitForScreenText("GOT[typed]"));
    ASSERT_TRUE(session.waitForScreenText("WRAPPER 0"));
    EXPECT_EQ(scratch.read("after"), scratch.read("before"));
    EXPECT_TRUE(session.scrollRegionIsWholeScreen());
    EXPECT_TRUE(session.cursor().visible);
    EXPECT_TRUE(session.pen().isDefault()) << session.pen();
  }

  Scratch scratch;
  SlowList list{scratch};
  Session session;
};

TEST_P(WrapperTest, InterruptKeyTakesTheBreakEndAndSparesTheWrapper) {
  startWrapped();
  list.feed("1000\r\nA\r\n");
  ASSERT_TRUE(eventually([&] { return list.pending() == 0; })) << session.dump();
  session.send(kInterrupt);
  ASSERT_TRUE(feedUntil([&] { return session.findRow("*Break*") != 0; }));
  ASSERT_TRUE(waitForKeyWait(session));
  session.send("x");
  expectWrapperGoesOn(130);
}

TEST_P(WrapperTest, SuspendKeyPausesKelvomaAndStopsNothing) {
  startWrapped();
  list.feed("1000\r\nA\r\n");
  ASSERT_TRUE(eventually([&] { return list.pending() == 0; })) << session.dump();
  session.send(kSuspend);
  ASSERT_TRUE(feedUntil([&] { return pausedForKey(session); }));
  EXPECT_EQ(stoppedInSession(session), 0);
  list.feed("A\r\n");
  EXPECT_GT(list.pending(), 0);  // held: nothing more is read
  session.send("x");
  ASSERT_TRUE(eventually([&] { return !readsKeys(session); }));
  list.close();  // the list runs out before the pick: the quiet end
  expectWrapperGoesOn(0);
}

TEST_P(WrapperTest, QuitKeySwitchesThePrintEchoAndKillsNothing) {
  ::mkdir(scratch.file("bin").c_str(), 0755);
  scratch.write("bin/lp", "#!/bin/sh\ncat > '" + scratch.file("printed") + "'\n", true);
  const char* path = std::getenv("PATH");
  startWrapped({"PATH=" + scratch.file("bin") + ":" + (path ? path : "/usr/bin")});
  // Count 1: the pick is entry 1 whatever the clock says (faketime's runs on).
  list.feed("1\r\nA.SCR \r\n");
  ASSERT_TRUE(eventually([&] { return list.pending() == 0; })) << session.dump();
  // The suspend key after the quit key: once paused, the echo request has been taken.
  session.send(kQuit);
  session.send(kSuspend);
  ASSERT_TRUE(feedUntil([&] { return pausedForKey(session); }));
  session.send("x");
  ASSERT_TRUE(eventually([&] { return !readsKeys(session); }));
  list.feed("DEST\r\n");
  list.close();
  expectWrapperGoesOn(0);
  EXPECT_EQ(scratch.read("args"), "/C\ncopy A.SCR DEST\n");
  EXPECT_NE(scratch.read("printed").find("It contains:A.SCR \r\n"), std::string::npos);
}

TEST_P(WrapperTest, SigtermHandsTheTerminalBackToTheWrapper) {
  startWrapped();
  list.feed("1000\r\nA\r\n");
  ASSERT_TRUE(eventually([&] { return list.pending() == 0; })) << session.dump();
  long kelvoma = -1;
  ASSERT_TRUE(eventually([&] { return (kelvoma = pidOfProgram(session, KELVOMA_BIN)) > 0; }));
  ::kill(static_cast<pid_t>(kelvoma), SIGTERM);
  // faketime tells a child's death by a signal as status 1.
  expectWrapperGoesOn(GetParam() == Wrapper::faketime ? 1 : 128 + SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(Wrappers, WrapperTest,
                         testing::Values(Wrapper::shellCommand, Wrapper::script, Wrapper::make,
                                         Wrapper::faketime),
                         wrapperName);

}  // namespace
}  // namespace kelvoma::e2e
