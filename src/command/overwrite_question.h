// The answer to "Overwrite NAME (Yes/No/All)?", one key as in DOS: Y, N or A
// in either case. Other keys are passed over; the end of input is No.
//
// On a terminal the key is taken without waiting for Enter and without echo
// (the caller shows the answer); the terminal's settings are put back before
// the answer is returned, and before the program stops or ends by a signal
// while it waits (the interrupt and quit keys keep their meaning).
#pragma once

#include <cstdint>
#include <functional>

namespace kelvoma::command {

enum class Answer : std::uint8_t { yes, no, all };

struct AnswerKey {
  Answer answer = Answer::no;
  char key = 0;  ///< the key as typed; 0 at the end of input
};

/// Calls `ask` to show the question once the terminal takes single keys (so
/// that no key typed after it is echoed or waits for Enter), then reads keys
/// from `fd` until one answers it.
AnswerKey readAnswer(int fd, const std::function<void()>& ask = {});

}  // namespace kelvoma::command
