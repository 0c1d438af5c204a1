// The exit status tells a caller whether the copy was made: 3 when the
// interpreter ran and ended with a non-zero status or by a signal, 0 for a
// good copy; the report and the terminal are the same either way.
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"
#include "terminal_checks.h"

namespace kelvoma::e2e {
namespace {

struct CopyCase {
  const char* name;
  const char* entry;        // the entry line; the destination is DEST.SCR
  const char* interpreter;  // a script for COMSPEC; nullptr: the bundled interpreter
  const char* comspec;      // COMSPEC as it is; nullptr: the script, or none
  int status;
};

TEST(CopyStatus, FailedCopyIsNotReportedAsSuccess) {
  const CopyCase cases[] = {
      {"good copy", "A.SCR ", nullptr, nullptr, 0},
      {"missing source", "NONE.SCR ", nullptr, nullptr, 3},
      {"destination in a directory that does not exist", "A.SCR NODIR\\", nullptr, nullptr, 3},
      {"interpreter ends with status 1", "A.SCR ", "#!/bin/sh\nexit 1\n", nullptr, 3},
      {"interpreter killed by a signal", "A.SCR ", "#!/bin/sh\nkill -KILL $$\n", nullptr, 3},
      {"COMSPEC is a POSIX shell", "A.SCR ", nullptr, "/bin/sh", 3},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    scratch.write("kelvoma.cfg", std::string("1\r\n") + c.entry + "\r\nDEST.SCR\r\n");
    scratch.write("A.SCR", "new screen");
    scratch.write("DEST.SCR", "old screen");
    std::vector<std::string> env;
    if (c.interpreter) {
      scratch.write("interpreter", c.interpreter, true);
      env.push_back("COMSPEC=" + scratch.file("interpreter"));
    }
    if (c.comspec) env.push_back(std::string("COMSPEC=") + c.comspec);
    Session session;
    session.start(kelvomaOptions(scratch, env));
    EXPECT_EQ(session.waitExit(), c.status) << session.dump();
    std::string contains = std::string("It contains:") + c.entry;
    contains.erase(contains.find_last_not_of(' ') + 1);
    EXPECT_EQ(session.row(2), contains);
    EXPECT_TRUE(terminalIsBack(session)) << session.dump();
    EXPECT_EQ(scratch.read("DEST.SCR"), c.status == 0 ? "new screen" : "old screen");
  }
}

}  // namespace
}  // namespace kelvoma::e2e
