// What a call of the program's code ends with, for the unit tests.
#pragma once

#include <gtest/gtest.h>

#include "runtime/errors.h"

namespace kelvoma::testing {

/// The error number of the error end that `call` takes; 0 when it returns.
/// An end of another kind fails the test.
template <typename Call>
int errorOf(Call&& call) {
  try {
    call();
  } catch (const EndOfRun& end) {
    EXPECT_EQ(end.kind, EndOfRun::Kind::error);
    return end.error;
  }
  return 0;
}

}  // namespace kelvoma::testing
