/*
 * Builds and assigns text strings, turning a failed allocation into the program's own error so
 * that std::bad_alloc does not escape.
 */
#include "picker/text.h"

#include <new>

#include "runtime/errors.h"

namespace kelvoma {

Text joinTexts(std::string_view left, std::string_view right) {
  // Tested before any allocation, so an overlong result is reported as such even when memory is
  // short.
  if (left.size() + right.size() > kMaxTextLength) raiseError(kIllegalFunctionCall);
  try {
    Text joined;
    joined.reserve(left.size() + right.size());
    joined.append(left).append(right);
    return joined;
  } catch (const std::bad_alloc&) {
    raiseError(kOutOfStringSpace);
  }
}

void storeText(Text& value, std::string_view line) {
  try {
    value.assign(line);
  } catch (const std::bad_alloc&) {
    raiseError(kOutOfStringSpace);
  }
}

}  // namespace kelvoma
