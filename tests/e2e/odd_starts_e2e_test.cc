// kelvoma started with some of its standard descriptors closed: they are
// opened on /dev/null first, so that neither kelvoma's own files nor the
// interpreter's land on them.
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"
#include "terminal_checks.h"

namespace kelvoma::e2e {
namespace {

struct ClosedCase {
  const char* closing;  // the shell's redirections
  const char* fds;      // what the interpreter's descriptors 0, 1, 2 are: n /dev/null, t terminal
};

TEST(OddStarts, ClosedStandardDescriptorsAreOpenedOnDevNull) {
  const ClosedCase cases[] = {
      {"<&-", "ntt"},
      {">&-", "tnt"},
      {"2>&-", "ttn"},
      {"<&- >&- 2>&-", "nnn"},
  };
  for (const ClosedCase& c : cases) {
    SCOPED_TRACE(c.closing);
    Scratch scratch;
    scratch.write("kelvoma.cfg", "1\r\nA.SCR \r\nDEST.SCR\r\n");
    scratch.write("A.SCR", "new screen");
    // The interpreter notes what its standard descriptors are, then copies.
    scratch.write("interpreter",
                  "#!/bin/sh\nseen=$(for fd in 0 1 2; do\n"
                  "  case $(readlink /proc/$$/fd/$fd) in /dev/null) printf n;; /dev/pts/*) printf "
                  "t;; *) printf '?';; esac\ndone)\nprintf %s \"$seen\" > '" +
                      scratch.file("fds") + "'\nexec '" + KELVOMA_COMMAND_BIN + "' \"$@\"\n",
                  true);
    Options options = kelvomaOptions(scratch, {"COMSPEC=" + scratch.file("interpreter")});
    // libfaketime opens files before kelvoma runs (and would take a closed
    // number); a list of one entry needs no clock.
    options.fakeTime.clear();
    options.argv = {"/bin/sh", "-c", std::string("exec \"$0\" ") + c.closing, KELVOMA_BIN};
    Session session;
    session.start(options);
    EXPECT_EQ(session.waitExit(), 0) << session.dump();
    EXPECT_EQ(scratch.read("fds"), c.fds);
    EXPECT_EQ(scratch.read("DEST.SCR"), "new screen");
    EXPECT_TRUE(terminalIsBack(session)) << session.dump();
  }
}

TEST(OddStarts, ClosedStandardInputMeansNoKeyPrompt) {
  Scratch scratch;  // no list: error 53
  Options options = kelvomaOptions(scratch);
  options.fakeTime.clear();
  options.argv = {"/bin/sh", "-c", "exec \"$0\" <&-", KELVOMA_BIN};
  Session session;
  session.start(options);
  EXPECT_EQ(session.waitExit(), 53) << session.dump();
  EXPECT_EQ(session.findRow("Hit any key"), 0);
  EXPECT_TRUE(terminalIsBack(session)) << session.dump();
}

}  // namespace
}  // namespace kelvoma::e2e
