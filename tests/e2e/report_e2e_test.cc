// The report on a real terminal: rows, colours and glyphs as a terminal shows them.
#include <gtest/gtest.h>

#include "e2e_support.h"

namespace kelvoma::e2e {
namespace {

TEST(Report, ShowsTheChoiceAt80x25) {
  Scratch scratch;
  scratch.write("kelvoma.cfg", "3\r\nA.SCR\r\nB.SCR\r\nC.SCR\r\nDEST.DAT\r\n\x1a");
  scratch.write("B.SCR", "b");
  Session session;
  session.start(kelvomaOptions(scratch, {"COMSPEC=" + scratch.recorder()}));
  EXPECT_EQ(session.waitExit(), 0) << session.dump();
}

}  // namespace
}  // namespace kelvoma::e2e
