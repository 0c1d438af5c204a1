// The answer to "Overwrite NAME (Yes/No/All)?", one key as in DOS: Y, N or A
// in either case. Other keys are passed over; the end of input is No.
//
// The question is asked on the terminal its answer comes from: the
// controlling terminal (or standard input, when that is a terminal and there
// is no controlling terminal), and only while this process group holds its
// foreground. Standard output may go anywhere else.
//
// Keys typed before the question is shown never answer it: what is pending
// on the terminal is discarded first. A key is read whole and nothing of the
// next one is taken: an escape sequence (a cursor key, a function key, Alt
// with a letter) or a UTF-8 character is one key that answers nothing, and an
// Enter typed after the answer stays for whatever reads the terminal next.
//
// On a terminal the key is taken without waiting for Enter and without echo
// (the answer is shown afterwards); the terminal's settings are put back
// before the answer is returned, and before the program stops or ends by a
// signal while it waits (the interrupt and quit keys keep their meaning).
// Continued after a stop, it shows the question again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace kelvoma::command {

enum class Answer : std::uint8_t { yes, no, all };

struct AnswerKey {
  Answer answer = Answer::no;
  char key = 0;  ///< the key as typed; 0 at the end of input and for Ctrl-D or Ctrl-Z
};

/// Reads keys from `fd` until one answers. On a terminal, input pending on
/// it is discarded once it takes single keys, and only then is `ask` called
/// to show the question.
AnswerKey readAnswer(int fd, const std::function<void()>& ask = {});

/// Shows `question` on the terminal to ask on, reads the answer there and
/// shows it after the question (the key, then a line end). Nothing when
/// there is no terminal to ask on: none at all, another session's, or one whose foreground
/// another process group holds.
std::optional<AnswerKey> askOnTerminal(std::string_view question);

/// Whether askOnTerminal has a terminal to ask on now.
bool canAskOnTerminal();

}  // namespace kelvoma::command
