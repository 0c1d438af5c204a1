// What every fuzz target shares: the check that stops the run on a broken
// promise, and the reader that takes a target's choices from the input's
// bytes, front to back (0 once they run out).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// A function of a target's oracle (a model, a comparison with the program's
// state): sanitized like the rest, but without the coverage counters and
// compare hooks, so that the fuzzer is steered by the program's own paths
// and spends no time counting the oracle's. Input decoding stays counted: its
// branches tell the fuzzer which kinds of input it has made.
#if defined(__clang__)
#define KELVOMA_ORACLE __attribute__((no_sanitize("coverage")))
#else
#define KELVOMA_ORACLE
#endif

namespace kelvoma::fuzz {

/// Stops the run with `what` when a promise does not hold.
inline void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  /// The next byte, or 0 after the end.
  int byte() { return at_ < size_ ? data_[at_++] : 0; }
  /// The next `length` bytes, fewer at the end.
  std::string text(std::size_t length) {
    length = std::min(length, size_ - at_);
    std::string bytes(reinterpret_cast<const char*>(data_ + at_), length);
    at_ += length;
    return bytes;
  }
  /// Every byte not read yet.
  std::string rest() { return text(size_ - at_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace kelvoma::fuzz
