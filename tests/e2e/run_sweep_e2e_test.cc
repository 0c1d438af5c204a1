// Every call kelvoma makes in a run, failed in turn: the run is made once
// clean in a pseudo-terminal with the preloaded call shim counting its calls
// (the list read, the terminal's set-up and put-back, the interpreter's
// start and wait), then once for every call of each kind and every error
// that call can return. After each: the run ended by itself, with a status
// that says how (0 only when the copy was made); the destination is its old
// content or the new one, whole; no other file changed and none is left; and
// the terminal is as the shell had it. The same for a check of the list at a
// time of day: it ends by itself, writes nothing, and ends with a status
// that says what it found (0 only with "No problems found.", an error's only
// with a word of why).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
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
      // The portable build finds a directory's path by reading its parents.
      {"opendir", {"EACCES", "EMFILE"}},
      {"readdir", {"EIO"}},
      {"xattr", {"ENOTSUP"}},
      // The C++ library's flush of its standard streams as the program
      // ends: a shared libc++ (the portable build's) makes it in every
      // program, streams used or not.
      {"fwrite", {"EIO"}},
      {"fflush", {"EIO"}},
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

/// The sweep's tree in `scratch` (a list that copies S.SCR over D1) and the
/// options of a kelvoma run there under the call shim, tracing its calls to
/// `trace`, with `fail` as KELVOMA_FAIL ("" for none).
Options sweptOptions(const Scratch& scratch, const std::string& fail, const std::string& trace) {
  scratch.write("kelvoma.cfg", "1\r\nS.SCR \r\nD1\r\n\x1a");
  scratch.write("S.SCR", kNew);
  scratch.write("D1", kOld);
  std::vector<std::string> env = {std::string("LD_PRELOAD=") + kCallShim,
                                  "KELVOMA_CALL_TRACE=" + trace};
  if (!fail.empty()) env.push_back("KELVOMA_FAIL=" + fail);
  Options options = kelvomaOptions(scratch, env);
  // The real clock: libfaketime's own calls would be counted as kelvoma's.
  options.fakeTime.clear();
  return options;
}

/// One run of kelvoma on a list that copies S.SCR over D1, with `fail` as
/// KELVOMA_FAIL ("" for none); the problems it shows, one a line.
class SweptRun {
 public:
  SweptRun(const std::string& fail, const std::string& trace) {
    Options options = sweptOptions(scratch_, fail, trace);
    before_ = snapshot(scratch_.path());
    session_.start(options);
    // An error end asks for a key first.
    if (session_.waitUntil([&] { return !session_.running() || keyPromptShown(); }, 20s) &&
        session_.running() && waitForKeyWait(session_)) {
      session_.send(" ");
    }
    status_ = session_.waitExit(20s);
  }

  int status() const { return status_; }

  /// Whether the call that failed told that the terminal is gone: a
  /// terminal that fails a write (EIO) has hung up, one that is no longer the
  /// session's (ENOTTY) is not the run's to draw on, and what is drawn on it
  /// is not looked at, only its settings.
  void terminalHungUp() { hungUp_ = true; }

  std::string problems(const std::string& injected) const {
    std::string found;
    auto problem = [&](const std::string& what) {
      found += injected + ": " + what + " (status " + std::to_string(status_) + ", screen: " +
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

/// One call kelvoma itself made, as the trace has it.
struct TracedCall {
  std::string call;
  long ordinal = 0;
  std::string file;  ///< the kind of file a read or write is on
};

std::vector<TracedCall> callsOf(const std::string& trace) {
  std::vector<TracedCall> calls;
  std::istringstream lines(readFile(trace));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string program;
    TracedCall call;
    if (!(fields >> program >> call.call >> call.ordinal) || program != "kelvoma") continue;
    fields >> call.file;
    calls.push_back(call);
  }
  return calls;
}

/// The number of calls of each kind kelvoma itself made, from a trace.
std::map<std::string, long> countsOf(const std::string& trace) {
  std::map<std::string, long> counts;
  for (const TracedCall& call : callsOf(trace))
    counts[call.call] = std::max(counts[call.call], call.ordinal);
  return counts;
}

/// Fails each call of the kind `call` that a clean run made (`counts`, by
/// kind) in turn, with each error the kind can give: `runFailing(injected,
/// error)` runs kelvoma with that failure and gives the problems it shows.
/// For "*", instead, every kind of call the clean run made has errors to try.
std::string sweepCalls(
    const std::string& call, const std::map<std::string, long>& counts,
    const std::function<std::string(const std::string&, const std::string&)>& runFailing) {
  std::string problems;
  if (call == "*") {
    for (const auto& [kind, count] : counts)
      if (failuresByCall().count(kind) != 1)
        problems += "no errors known for the call " + kind + "\n";
    return problems;
  }
  const long count = counts.count(call) != 0 ? counts.at(call) : 0;
  for (long ordinal = 1; ordinal <= count; ++ordinal) {
    for (const std::string& what : failuresByCall().at(call)) {
      const std::string injected = "kelvoma:" + call + ":" + std::to_string(ordinal) + ":" + what;
      problems += runFailing(injected, what);
    }
  }
  return problems;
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
  const std::string problems =
      sweepCalls(call, counts, [&](const std::string& injected, const std::string& what) {
        SweptRun run(injected, traces.file("run"));
        // A tcgetpgrp that says ENOTTY tells that the terminal is no longer
        // the session's: from then on nothing is drawn there, as after a
        // hangup.
        if ((call == "write" && what == "EIO") || (call == "tcgetpgrp" && what == "ENOTTY"))
          run.terminalHungUp();
        return run.problems(injected);
      });
  EXPECT_EQ(problems, "");
}

// The print echo: the quit key switches it on while the list is read, and
// what the screen shows goes to a stand-in `lp` that keeps it. Failed here:
// the calls that start, feed and end the spooler.
constexpr char kQuit[] = "\x1c";
constexpr char kSuspend[] = "\x1a";

/// One run of kelvoma with the print echo on, the recorder as interpreter.
class EchoSweptRun {
 public:
  EchoSweptRun(const std::string& fail, const std::string& trace) {
    ::mkdir(scratch_.file("bin").c_str(), 0755);
    scratch_.write("bin/lp", "#!/bin/sh\nexec cat >> '" + scratch_.file("printed") + "'\n", true);
    std::vector<std::string> env = {std::string("LD_PRELOAD=") + kCallShim,
                                    "KELVOMA_CALL_TRACE=" + trace, "COMSPEC=" + scratch_.recorder(),
                                    "HOME=" + scratch_.path(),
                                    "PATH=" + scratch_.file("bin") + ":/usr/bin:/bin"};
    if (!fail.empty()) env.push_back("KELVOMA_FAIL=" + fail);
    Options options = kelvomaOptions(scratch_, env);
    options.unsetEnv.insert(options.unsetEnv.end(), {"LPDEST", "PRINTER"});
    options.fakeTime.clear();
    before_ = snapshot(scratch_.path());
    session_.start(options);
    list_.feed("1\r\nB.SCR\r\n");
    if (list_.drained(20s)) echoOn_ = switchEchoOn();
    if (session_.running()) {
      list_.feed(" DEST\r\n");
      list_.close();
    }
    if (session_.waitUntil([&] { return !session_.running() || keyPromptShown(); }, 20s) &&
        session_.running() && waitForKeyWait(session_)) {
      session_.send(" ");
    }
    status_ = session_.waitExit(20s);
  }

  bool echoOn() const { return echoOn_; }
  int status() const { return status_; }

  std::string problems(const std::string& injected) const {
    std::string found;
    auto problem = [&](const std::string& what) {
      found += injected + ": " + what + " (status " + std::to_string(status_) + ")\n";
    };
    if (status_ == kStillRunning) return injected + ": the run did not end\n";
    if (status_ != 0 && status_ != 3 && status_ > 128) problem("the run ended by a signal");
    for (const auto& [name, content] : snapshot(scratch_.path())) {
      if (name == "printed" || name == "args") continue;
      auto was = before_.find(name);
      if (was == before_.end()) {
        problem("a file is left: " + name);
      } else if (content != was->second) {
        problem(name + " changed");
      }
    }
    if (testing::AssertionResult back = terminalIsBack(session_); !back)
      problem(std::string("the terminal is not put back: ") + back.message());
    return found;
  }

 private:
  bool readsKeys() const { return (session_.terminalSettings().c_lflag & ICANON) == 0; }
  bool keyPromptShown() const { return session_.findRow("Hit any key to return to system") != 0; }

  /// The quit key, then the suspend key: once kelvoma pauses, the echo
  /// request has been taken too; the suspend key again ends the pause. The
  /// list is fed a line at a time meanwhile, as the keys reach kelvoma in
  /// the kernel's own time; the bound only detects a failure.
  bool switchEchoOn() {
    session_.send(kQuit);
    session_.send(kSuspend);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!readsKeys()) {
      if (std::chrono::steady_clock::now() > deadline || !session_.running()) return false;
      std::this_thread::sleep_for(1ms);
      list_.feed("FILLER\r\n");
      const auto fed = std::chrono::steady_clock::now() + 5s;
      while (list_.pending() != 0 && !readsKeys() && session_.running() &&
             std::chrono::steady_clock::now() < fed)
        std::this_thread::sleep_for(1ms);
    }
    session_.send(kSuspend);
    return true;
  }

  Scratch scratch_;
  SlowList list_{scratch_};
  Session session_;
  std::map<std::string, std::string> before_;
  bool echoOn_ = false;
  int status_ = 0;
};

class PrintSweepTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PrintSweepTest, EveryFailedCallOfTheSpoolerEndsTheRunSoundly) {
  if (kCallShim == nullptr)
    GTEST_SKIP() << "no call shim in this build (a sanitized runtime must be loaded first)";
  const std::string call = GetParam();
  Scratch traces;
  std::vector<TracedCall> calls;
  {
    EchoSweptRun clean("", traces.file("clean"));
    ASSERT_TRUE(clean.echoOn()) << "the print echo was not switched on";
    ASSERT_EQ(clean.status(), 0);
    ASSERT_EQ(clean.problems("clean"), "");
    calls = callsOf(traces.file("clean"));
  }
  std::string problems;
  std::set<long> ordinals;
  for (const TracedCall& traced : calls) {
    // The writes to the terminal are the run sweep's; here, those to the spooler's pipe.
    if (traced.call == call && (call != "write" || traced.file == "fifo"))
      ordinals.insert(traced.ordinal);
  }
  // The echo feeds the pipe a piece at a time, hundreds of alike writes:
  // the first few, every sixteenth and the last are tried.
  std::set<long> tried;
  long index = 0;
  for (long ordinal : ordinals) {
    if (index < 3 || index % 16 == 0 || ordinal == *ordinals.rbegin()) tried.insert(ordinal);
    ++index;
  }
  for (long ordinal : tried) {
    for (const std::string& what : failuresByCall().at(call)) {
      const std::string injected = "kelvoma:" + call + ":" + std::to_string(ordinal) + ":" + what;
      problems += EchoSweptRun(injected, traces.file("run")).problems(injected);
    }
  }
  EXPECT_EQ(problems, "");
}

INSTANTIATE_TEST_SUITE_P(SpoolerCalls, PrintSweepTest,
                         ::testing::Values("spawn", "pipe", "write", "close", "wait", "kill",
                                           "fcntl", "dup2"),
                         [](const auto& info) { return std::string(info.param); });

/// One `kelvoma --check --at 12:00:00` of the sweep's list, with `fail` as
/// KELVOMA_FAIL ("" for none), its output in files of `traces`.
class SweptCheck {
 public:
  SweptCheck(const std::string& fail, const Scratch& traces, const std::string& trace)
      : out_(traces.file("out")), err_(traces.file("err")) {
    Options options = sweptOptions(scratch_, fail, trace);
    before_ = snapshot(scratch_.path());
    options.argv.insert(options.argv.end(), {"--check", "--at", "12:00:00"});
    options.stdinPath = "/dev/null";
    options.stdoutPath = out_;
    options.stderrPath = err_;
    Session session;
    session.start(options);
    status_ = session.waitExit(20s);
    output_ = readFile(out_);
  }

  int status() const { return status_; }
  const std::string& output() const { return output_; }

  /// The problems `injected` made.
  std::string problems(const std::string& injected) const {
    std::string found;
    auto problem = [&](const std::string& what) {
      found += injected + ": " + what + " (status " + std::to_string(status_) +
               ", output: " + escapeBytes(output_) + escapeBytes(readFile(err_)) + ")\n";
    };
    if (status_ == kStillRunning) {
      problem("the check did not end");
      return found;
    }
    if (status_ >= 128) problem("the check ended by a signal");
    if (status_ >= 1 && status_ <= 3) problem("a status no check gives");
    if (status_ == 0 && output_.find("\nNo problems found.\n") == std::string::npos)
      problem("status 0 without \"No problems found.\"");
    if (status_ >= 5 && output_.empty() && readFile(err_).empty())
      problem("an error status without a word of why");
    if (snapshot(scratch_.path()) != before_) problem("a file of the directory changed");
    return found;
  }

 private:
  Scratch scratch_;
  std::string out_, err_;
  std::map<std::string, std::string> before_;
  int status_ = 0;
  std::string output_;
};

class CheckSweepTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CheckSweepTest, EveryFailedCallEndsTheCheckSoundly) {
  if (kCallShim == nullptr)
    GTEST_SKIP() << "no call shim in this build (a sanitized runtime must be loaded first)";
  const std::string call = GetParam();
  Scratch traces;
  std::map<std::string, long> counts;
  {
    SweptCheck check("", traces, traces.file("clean"));
    ASSERT_EQ(check.status(), 0) << check.output();
    ASSERT_EQ(check.problems("clean"), "");
    counts = countsOf(traces.file("clean"));
  }
  ASSERT_FALSE(counts.empty()) << "the shim saw no call of kelvoma";
  const std::string problems =
      sweepCalls(call, counts, [&](const std::string& injected, const std::string&) {
        return SweptCheck(injected, traces, traces.file("run")).problems(injected);
      });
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

INSTANTIATE_TEST_SUITE_P(Calls, CheckSweepTest, ::testing::ValuesIn(sweptCalls()),
                         [](const auto& info) {
                           const std::string name = info.param;
                           return name == "*" ? std::string("EveryKindIsSwept") : name;
                         });

}  // namespace
}  // namespace kelvoma::e2e
