// Where the shell's prompt lands after an error report that is wider than the
// terminal: on the row after the last one kelvoma wrote, with and without the
// key prompt, at every width, and nothing of kelvoma's below it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "e2e_support.h"
#include "key_wait.h"

namespace kelvoma::e2e {
namespace {

// Provokes runtime errors and a break in kelvoma under a shell that prints `PROMPT> ` as soon as
// kelvoma returns, so the row of that text shows where kelvoma left the cursor. The first test
// runs each error at three widths, with and without a keyboard on standard input, and works out
// the expected prompt row from the length of the message. The second interrupts kelvoma while it
// is still waiting for list lines.
enum class Cause { emptyList, listIsADirectory, missingInterpreter };

struct ErrorCase {
  const char* message;
  Cause cause;
};

// 63 characters. The address digits count only by their number, since the test compares the text
// up to `1000:` and no further.
constexpr std::size_t kLocationLength =
    std::string_view(" in line No line number in module KELVOMA  at address 1000:0000").size();

TEST(ReportRows, ShellPromptFollowsAWrappedErrorReport) {
  const ErrorCase errors[] = {
      {"Input past end of file", Cause::emptyList},
      {"Path/File access error", Cause::listIsADirectory},
      {"Illegal function call", Cause::missingInterpreter},
  };
  for (const ErrorCase& error : errors) {
    for (const int columns : {40, 80, 100}) {
      for (const bool keyPrompt : {true, false}) {
        SCOPED_TRACE(std::string(error.message) + " at " + std::to_string(columns) +
                     (keyPrompt ? " columns, with the key prompt" : " columns, no key prompt"));
        Scratch scratch;
        std::vector<std::string> env;
        switch (error.cause) {
          case Cause::emptyList:
            scratch.write("kelvoma.cfg", "");
            break;
          case Cause::listIsADirectory:
            ::mkdir(scratch.file("kelvoma.cfg").c_str(), 0755);
            break;
          case Cause::missingInterpreter:
            // The list is complete, so the run gets past reading it and fails on the interpreter
            // instead.
            scratch.write("kelvoma.cfg", "1\r\nA \r\nB\r\n");
            env.push_back("COMSPEC=" + scratch.file("no-such-interpreter"));
            break;
        }
        Options options = kelvomaOptions(scratch, env);
        options.columns = columns;
        // The argument after the script becomes `$0`, so the shell runs kelvoma by its path
        // without quoting it into the script. The shell's exit status is that of printf, hence the
        // 0 expected below even though kelvoma failed.
        options.argv = {
            "/bin/sh", "-c",
            std::string("\"$0\"") + (keyPrompt ? "" : " </dev/null") + "; printf 'PROMPT> '",
            KELVOMA_BIN};
        Session session;
        session.start(options);
        if (keyPrompt) {
          ASSERT_TRUE(waitForKeyWait(session));
          session.send("x");
        }
        ASSERT_TRUE(session.waitForScreenText("PROMPT> "));
        EXPECT_EQ(session.waitExit(), 0) << session.dump();

        const int first = session.findRow(error.message);
        ASSERT_GT(first, 0) << session.dump();
        const std::size_t length = std::string_view(error.message).size() + kLocationLength;
        // Rounds up: the 22 characters of "Input past end of file" plus 63 make 85, which take 3
        // rows at 40 columns, 2 at 80 and 1 at 100.
        const int rows = static_cast<int>((length + columns - 1) / columns);
        std::string shown;
        // Untrimmed rows keep their full width, so offsets in the joined text equal offsets in the
        // report.
        for (int row = first; row < first + rows; ++row) shown += session.rowUntrimmed(row);
        // The last 21 characters are " at address 1000:" and four digits; finding them there shows
        // that wrapping lost or added nothing before them.
        EXPECT_EQ(shown.substr(0, length).find(" at address 1000:"), length - 21) << session.dump();
        int prompt = first + rows;
        if (keyPrompt) {
          EXPECT_EQ(session.row(prompt), "") << session.dump();
          EXPECT_EQ(session.row(prompt + 1), "Hit any key to return to system") << session.dump();
          prompt += 2;
        }
        EXPECT_EQ(session.row(prompt), "PROMPT>") << session.dump();
        for (int row = prompt + 1; row <= session.rows(); ++row)
          EXPECT_EQ(session.row(row), "") << row << "\n" << session.dump();
      }
    }
  }
}

TEST(ReportRows, ShellPromptGoesBelowTheBreakWithoutAKeyPrompt) {
  Scratch scratch;
  SlowList list(scratch);
  Options options = kelvomaOptions(scratch);
  options.argv = {"/bin/sh", "-c", "\"$0\" </dev/null; printf 'PROMPT> '", KELVOMA_BIN};
  Session session;
  session.start(options);
  // The count promises 1000 entries but the list stays open after one, so kelvoma is still reading
  // when the break comes.
  list.feed("1000\r\nA\r\n");
  ASSERT_TRUE(session.waitUntil([&] { return !session.scrollRegionIsWholeScreen(); }));
  // Ctrl-C acts through the controlling terminal, so it arrives although standard input is
  // /dev/null.
  session.send("\x03");
  ASSERT_TRUE(session.waitForScreenText("PROMPT> "));
  EXPECT_EQ(session.row(1), "*Break*");
  EXPECT_EQ(session.row(2), "PROMPT>");
  for (int row = 3; row <= session.rows(); ++row) EXPECT_EQ(session.row(row), "") << row;
}

}  // namespace
}  // namespace kelvoma::e2e
