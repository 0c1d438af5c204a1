// Every call kelvoma makes in a run, failed in turn: the run is made once
// clean in a pseudo-terminal with the preloaded call shim counting its calls
// (the list read, the terminal's set-up and put-back, the interpreter's
// start and wait), then once for every call of each kind and every error
// that call can return. After each: the run ended by itself, with a status
// that says how (0 only when the copy was made); the destination is its old
// content or the new one, whole; no other file changed and none is left; and
// the terminal is as the shell had it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "key_wait.h"
#include "terminal_checks.h"

namespace kelvoma::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kOld = "old screen, longer than the new one";

// None in the sanitized builds, whose runtime must be loaded first.
#ifdef KELVOMA_CALL_SHIM
constexpr const char* kCallShim = KELVOMA_CALL_SHIM;
#else
constexpr const char* kCallShim = nullptr;
#endif
constexpr const char* kNew = "new screen";

/// The errors each kind of call can give kelvoma's run, a few of each.
const std::map<std::string, std::vector<std::string>>& failuresByCall() {
  static const std::map<std::string, std::vector<std::string>> table = {
      {"open", {"EACCES", "EMFILE", "EINTR"}},
      {"read", {"EIO", "EINTR", "short"}},
      {"write", {"EIO", "EINTR", "short"}},
      {"close", {"EIO", "EINTR"}},
      {"ftruncate", {"EIO"}},
      {"fstat", {"EIO"}},
      {"fstatat", {"EACCES", "ENOMEM"}},
      {"statx", {"ENOMEM"}},
      {"access", {"EACCES"}},
      {"readlink", {"EACCES"}},
      {"fcntl", {"EPERM"}},
      {"ioctl", {"ENOTTY", "EIO"}},
      {"tcgetattr", {"ENOTTY", "EIO"}},
      {"tcsetattr", {"EIO", "EINTR"}},
      {"tcflush", {"EIO"}},
      {"tcgetpgrp", {"ENOTTY"}},
      {"tcsetpgrp", {"EPERM", "ENOTTY"}},
      {"setpgid", {"EPERM"}},
      {"pipe", {"EMFILE"}},
      {"spawn", {"EAGAIN", "ENOMEM", "ENOENT"}},
      {"wait", {"EINTR"}},
      {"poll", {"EINTR", "ENOMEM"}},
      {"kill", {"ESRCH"}},
      {"dup2", {"EMFILE"}},
      {"fstatfs", {"EIO"}},
      {"xattr", {"ENOTSUP"}},
  };
  return table;
}

/// Every name in `directory` with its content.
std::map<std::string, std::string> snapshot(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    files[name] = entry.is_regular_file() ? readFile(entry.path().string()) : "(not a file)";
  }
  return files;
}

/// One run of kelvoma on a list that copies S.SCR over D1, with `fail` as
/// KELVOMA_FAIL ("" for none); the problems it shows, one a line.
class SweptRun {
 public:
  SweptRun(const std::string& fail, const std::string& trace) {
    scratch_.write("kelvoma.cfg", "1\r\nS.SCR \r\nD1\r\n\x1a");
    scratch_.write("S.SCR", kNew);
    scratch_.write("D1", kOld);
    before_ = snapshot(scratch_.path());
    std::vector<std::string> env = {std::string("LD_PRELOAD=") + kCallShim,
                                    "KELVOMA_CALL_TRACE=" + trace};
    if (!fail.empty()) env.push_back("KELVOMA_FAIL=" + fail);
    Options options = kelvomaOptions(scratch_, env);
    // The real clock: libfaketime's own calls would be counted as kelvoma's.
    options.fakeTime.clear();
    session_.start(options);
    // An error end asks for a key first.
    if (session_.waitUntil([&] { return !session_.running() || keyPromptShown(); }, 20s) &&
        session_.running() && waitForKeyWait(session_)) {
      session_.send(" ");
    }
    status_ = session_.waitExit(20s);
  }

  int status() const { return status_; }

  /// Whether the call that failed was a write that the terminal refused:
  /// a terminal that fails a write (EIO) has hung up, and what is drawn on
  /// it is not looked at, only its settings.
  void terminalHungUp() { hungUp_ = true; }

  std::string problems(const std::string& spec) const {
    std::string found;
    auto problem = [&](const std::string& what) {
      found += spec + ": " + what + " (status " + std::to_string(status_) + ", screen: " +
               escapeBytes(session_.row(1) + "|" + session_.row(2) + "|" + session_.row(3)) + ")\n";
    };
    if (status_ == kStillRunning) {
      problem("the run did not end");
      return found;
    }
    if (status_ > 128 && status_ != 130) problem("the run ended by a signal");
    const std::map<std::string, std::string> after = snapshot(scratch_.path());
    for (const auto& [name, content] : after) {
      auto was = before_.find(name);
      if (was == before_.end()) {
        problem("a file is left: " + name);
      } else if (name == "D1") {
        if (content != kNew && content != kOld) problem("D1 is neither old nor new");
        if (status_ == 0 && content != kNew) problem("status 0 and D1 not copied");
      } else if (content != was->second) {
        problem(name + " changed");
      }
    }
    if (after.count("D1") == 0) problem("D1 went");
    if (testing::AssertionResult back = terminalIsBack(session_); !back) {
      const std::string what = back.message();
      if (!hungUp_ || what.rfind("terminal settings", 0) == 0 ||
          what.rfind("control character", 0) == 0)
        problem("the terminal is not put back: " + what);
    }
    return found;
  }

 private:
  Scratch scratch_;
  Session session_;
  bool keyPromptShown() const { return session_.findRow("Hit any key to return to system") != 0; }

  std::map<std::string, std::string> before_;
  int status_ = 0;
  bool hungUp_ = false;
};

/// The number of calls of each kind kelvoma itself made, from a trace.
std::map<std::string, long> countsOf(const std::string& trace) {
  std::map<std::string, long> counts;
  std::istringstream lines(readFile(trace));
  for (std::string program, call, ordinal; lines >> program >> call >> ordinal;) {
    if (program == "kelvoma") counts[call] = std::max(counts[call], std::stol(ordinal));
  }
  return counts;
}

class RunSweepTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RunSweepTest, EveryFailedCallEndsTheRunSoundly) {
  if (kCallShim == nullptr)
    GTEST_SKIP() << "no call shim in this build (a sanitized runtime must be loaded first)";
  const std::string call = GetParam();
  Scratch traces;
  std::map<std::string, long> counts;
  {
    SweptRun clean("", traces.file("clean"));
    ASSERT_EQ(clean.status(), 0);
    ASSERT_EQ(clean.problems("clean"), "");
    counts = countsOf(traces.file("clean"));
  }
  ASSERT_FALSE(counts.empty()) << "the shim saw no call of kelvoma";
  if (call == "*") {
    // Every kind of call kelvoma makes has errors to try.
    for (const auto& [kind, count] : counts)
      EXPECT_EQ(failuresByCall().count(kind), 1u) << "no errors known for the call " << kind;
    return;
  }
  std::string problems;
  const long count = counts.count(call) != 0 ? counts.at(call) : 0;
  for (long ordinal = 1; ordinal <= count; ++ordinal) {
    for (const std::string& what : failuresByCall().at(call)) {
      const std::string spec = "kelvoma:" + call + ":" + std::to_string(ordinal) + ":" + what;
      SweptRun run(spec, traces.file("run"));
      if (call == "write" && what == "EIO") run.terminalHungUp();
      problems += run.problems(spec);
    }
  }
  EXPECT_EQ(problems, "");
}

std::vector<const char*> sweptCalls() {
  std::vector<const char*> calls = {"*"};
  for (const auto& entry : failuresByCall()) calls.push_back(entry.first.c_str());
  return calls;
}

INSTANTIATE_TEST_SUITE_P(Calls, RunSweepTest, ::testing::ValuesIn(sweptCalls()),
                         [](const auto& info) {
                           const std::string name = info.param;
                           return name == "*" ? std::string("EveryKindIsSwept") : name;
                         });

}  // namespace
}  // namespace kelvoma::e2e
