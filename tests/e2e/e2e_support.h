// Shared pieces of the end-to-end tests: a scratch directory per test with
// list files and screens in it, recorders standing in for the interpreter
// and the print spooler, and the usual way to start kelvoma.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "harness/session.h"

namespace kelvoma::e2e {

/// A frozen clock at which a count of 3 picks entry 2 (and 10 picks 6).
inline constexpr const char* kNoon = "2026-12-24 12:00:00";

class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes, bool executable = false) const;
  std::string read(const std::string& name) const { return readFile(file(name)); }
  bool exists(const std::string& name) const;
  /// An interpreter stand-in that writes each argument it gets, one per line, to `args`.
  std::string recorder() const;

 private:
  std::string path_;
};

/// kelvoma.cfg in `scratch` as a FIFO that the test feeds bit by bit. The test
/// holds it open for writing, so kelvoma's open does not wait and its reads
/// see the end of the list only when close() is called.
class SlowList {
 public:
  explicit SlowList(const Scratch& scratch);
  ~SlowList() { close(); }
  SlowList(const SlowList&) = delete;
  SlowList& operator=(const SlowList&) = delete;

  void feed(std::string_view bytes);
  /// Bytes fed and not yet read by kelvoma.
  int pending() const;
  /// Waits until kelvoma has read everything fed; the timeout only detects a failure.
  bool drained(std::chrono::milliseconds timeout = kDefaultTimeout) const;
  /// The end of the list.
  void close();

 private:
  int fd_ = -1;
};

/// kelvoma in `scratch` at noon, UTF-8, with its own bundled interpreter
/// unless COMSPEC is given in `env`.
Options kelvomaOptions(const Scratch& scratch, std::vector<std::string> env = {});

}  // namespace kelvoma::e2e
