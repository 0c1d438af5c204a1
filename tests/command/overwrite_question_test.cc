// The answer to the overwrite question: one key of Y, N or A, read from a
// pipe as it comes and from a terminal without waiting for Enter.
#include "command/overwrite_question.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace kelvoma::command {
namespace {

AnswerKey answerFromPipe(const std::string& input) {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  EXPECT_EQ(write(ends[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(ends[1]);
  AnswerKey answer = readAnswer(ends[0]);
  close(ends[0]);
  return answer;
}

TEST(ReadAnswerTest, TakesTheFirstKeyThatAnswers) {
  struct Case {
    const char* input;
    Answer answer;
    char key;
  };
  const Case cases[] = {
      {"y", Answer::yes, 'y'},
      {"Y\n", Answer::yes, 'Y'},
      {"n", Answer::no, 'n'},
      {"A", Answer::all, 'A'},
      {"\nx?q a", Answer::all, 'a'},
      {"Yes", Answer::yes, 'Y'},
      {"", Answer::no, 0},
      {"\n\r", Answer::no, 0},
      {"maybe", Answer::all, 'a'},
      // Escape sequences and UTF-8 characters are keys of their own that
      // answer nothing, however they end.
      {"\x1b[A\x1bOA\x1b[1;5Y\x1by\x1b\x1bOnN", Answer::no, 'N'},
      {"\xc3\xa1\xe2\x80\x9cY", Answer::yes, 'Y'},
      {"\x1b[Aa", Answer::all, 'a'},
      {"\x1b[", Answer::no, 0},
  };
  for (const Case& c : cases) {
    AnswerKey answer = answerFromPipe(c.input);
    EXPECT_EQ(answer.answer, c.answer) << c.input;
    EXPECT_EQ(answer.key, c.key) << c.input;
  }
}

TEST(ReadAnswerTest, TakesOneKeyOnATerminalAndPutsItsSettingsBack) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  termios before;
  ASSERT_EQ(tcgetattr(terminal, &before), 0);
  ASSERT_NE(before.c_lflag & ICANON, 0u);

  // No Enter after the key: a terminal in its usual mode would wait for one.
  // Keys typed before the question (`ahead`) are discarded; the rest are
  // typed once the question is shown, as a user answers it.
  auto answerTo = [&](const std::string& keys, const std::string& ahead = "") {
    EXPECT_EQ(write(master, ahead.data(), ahead.size()), static_cast<ssize_t>(ahead.size()));
    return readAnswer(terminal, [&] {
      EXPECT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    });
  };
  AnswerKey answer = answerTo("xN");
  EXPECT_EQ(answer.answer, Answer::no);
  EXPECT_EQ(answer.key, 'N');
  answer = answerTo("?a\r");
  EXPECT_EQ(answer.answer, Answer::all);
  EXPECT_EQ(answer.key, 'a');
  // Ctrl-D says No.
  EXPECT_EQ(answerTo("\x04").key, 0);
  // The keys were not echoed: the caller shows the answer itself.
  ASSERT_EQ(fcntl(master, F_SETFL, O_NONBLOCK), 0);
  char echoed[16];
  EXPECT_LE(read(master, echoed, sizeof echoed), 0);

  // Type-ahead, a whole line of it or a key alone, never answers (the
  // terminal echoes it as it is typed, before the question).
  answer = answerTo("n", "yes\r");
  EXPECT_EQ(answer.key, 'n');
  answer = answerTo("n", "a");
  EXPECT_EQ(answer.key, 'n');
  // Nothing after the answering key is taken: it waits for the next reader.
  answer = answerTo("y\rls\r");
  EXPECT_EQ(answer.key, 'y');
  int pending = 0;
  ASSERT_EQ(ioctl(terminal, FIONREAD, &pending), 0);
  EXPECT_EQ(pending, 4);
  tcflush(terminal, TCIFLUSH);

  termios after;
  ASSERT_EQ(tcgetattr(terminal, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  close(terminal);
  close(master);
}

// The interrupt key while the question waits: the program ends by SIGINT, as
// the user asked, with the terminal's settings put back first.
TEST(ReadAnswerTest, InterruptKeyEndsWithTheTerminalPutBack) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string name = ptsname(master);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The terminal becomes the child's own, so that its interrupt key reaches it.
    signal(SIGINT, SIG_DFL);
    setsid();
    int terminal = open(name.c_str(), O_RDWR);
    if (terminal < 0) _exit(125);
    readAnswer(terminal);
    _exit(0);
  }
  termios now;
  for (int i = 0; i < 10000; ++i) {
    ASSERT_EQ(tcgetattr(master, &now), 0);
    if ((now.c_lflag & ICANON) == 0) break;
    usleep(1000);
  }
  ASSERT_EQ(now.c_lflag & ICANON, 0u) << "the question never took single keys";
  ASSERT_EQ(write(master, "\x03", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  ASSERT_EQ(tcgetattr(master, &now), 0);
  EXPECT_NE(now.c_lflag & ICANON, 0u);
  EXPECT_NE(now.c_lflag & ECHO, 0u);
  close(master);
}

}  // namespace
}  // namespace kelvoma::command
