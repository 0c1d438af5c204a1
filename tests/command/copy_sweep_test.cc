// Every call a copy makes, failed in turn: each kind of copy is run once
// clean with the preloaded call_shim.cc counting its calls, then once for
// every call of that run and every error that call can return (a shortened
// read or write and EINTR among them, and a full disk that lasts), and what
// the copy promises is checked after each: the destination is its old
// content or the new one, whole, and the same through every name it has; no
// other file changed, none is left and none went; a failure ends with one
// of the copy's messages, "0 file(s) copied" and status 1, and a run that
// says "1 file(s) copied" has written the new content whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command_test_support.h"

namespace kelvoma::command::testing {
namespace {

constexpr const char* kOld = "old screen, longer than the new one";

// The preloaded libraries; none in the sanitized builds, whose runtime must
// be loaded first.
#if defined(KELVOMA_CALL_SHIM) && defined(KELVOMA_NO_UNNAMED_FILES)
constexpr const char* kCallShim = KELVOMA_CALL_SHIM;
constexpr const char* kNoUnnamedFiles = KELVOMA_NO_UNNAMED_FILES;
#else
constexpr const char* kCallShim = nullptr;
constexpr const char* kNoUnnamedFiles = nullptr;
#endif

/// What a case needs besides its files.
enum class Setting {
  plain,
  appendOnlyDirectory,  ///< `ao/`, chattr +a, on a tmpfs of a mount namespace of its own
  otherOwner,           ///< the destination is root's, mode 666, the run an unprivileged user's
  bindMounted,          ///< BOUND.DAT mounted over the destination, in a mount namespace of its own
};

struct SweepCase {
  const char* name;
  const char* line;
  /// The destination, relative to the run's directory ("" for none), and
  /// the other names it has (hard links), which must hold what it holds.
  const char* destination;
  const char* linkedAs;
  bool old;  ///< the destination exists before the copy, holding kOld
  Setting setting;
  bool named;    ///< the named temporary file: unnamed files taken away
  bool printer;  ///< PRN, to a stand-in spooler that keeps what it is given
};

void PrintTo(const SweepCase& c, std::ostream* out) { *out << c.name; }

// clang-format off
const SweepCase kCases[] = {
  {"Replace",            "copy new.scr SCREEN.DAT",          "SCREEN.DAT", "", true, Setting::plain, false, false},
  {"ReplaceNamed",       "copy new.scr SCREEN.DAT",          "SCREEN.DAT", "", true, Setting::plain, true, false},
  {"NewFile",            "copy new.scr NEW.DAT",             "NEW.DAT", "", false, Setting::plain, false, false},
  {"NewFileNamed",       "copy new.scr NEW.DAT",             "NEW.DAT", "", false, Setting::plain, true, false},
  {"ThroughDanglingLink","copy new.scr LINK.DAT",            "made.dat", "", false, Setting::plain, false, false},
  {"ThroughLink",        "copy new.scr LINK.DAT",            "SCREEN.DAT", "", true, Setting::plain, false, false},
  {"InPlaceHardLink",    "copy new.scr SCREEN.DAT",          "SCREEN.DAT", "OTHER.DAT", true, Setting::plain, false, false},
  {"InPlaceOtherOwner",  "copy new.scr SCREEN.DAT",          "SCREEN.DAT", "", true, Setting::otherOwner, false, false},
  {"InPlaceBindMounted", "copy new.scr SCREEN.DAT",          "SCREEN.DAT", "BOUND.DAT", true, Setting::bindMounted, false, false},
  {"InPlaceAppendOnly",  "copy new.scr AO\\SCREEN.DAT",      "ao/SCREEN.DAT", "", true, Setting::appendOnlyDirectory, false, false},
  {"NewInAppendOnly",    "copy new.scr AO\\NEW.DAT",         "ao/NEW.DAT", "", false, Setting::appendOnlyDirectory, false, false},
  {"Join",               "copy new.scr+more.scr SCREEN.DAT", "SCREEN.DAT", "", true, Setting::plain, false, false},
  {"JoinOntoFirstPart",  "copy SCREEN.DAT+more.scr",         "SCREEN.DAT", "", true, Setting::plain, false, false},
  {"Verify",             "copy /V new.scr SCREEN.DAT",       "SCREEN.DAT", "", true, Setting::plain, false, false},
  {"VerifyInPlace",      "copy /V new.scr SCREEN.DAT",       "SCREEN.DAT", "OTHER.DAT", true, Setting::plain, false, false},
  {"Nul",                "copy new.scr NUL",                 "", "", false, Setting::plain, false, false},
  {"Console",            "copy new.scr CON",                 "", "", false, Setting::plain, false, false},
  {"Printer",            "copy new.scr PRN",                 "", "", false, Setting::plain, false, true},
};
// clang-format on

/// One way a call is made to fail: KELVOMA_FAIL's WHAT, and whether every
/// later call of the kind fails too.
struct Failure {
  const char* what;
  bool lasting = false;
};

/// The errors each kind of call can give a copy, a few of each.
const std::map<std::string, std::vector<Failure>>& failuresByCall() {
  static const std::map<std::string, std::vector<Failure>> table = {
      {"open", {{"EACCES"}, {"EMFILE"}, {"ENOSPC"}, {"EINTR"}}},
      {"read", {{"EIO"}, {"EINTR"}, {"short"}}},
      {"write", {{"ENOSPC"}, {"ENOSPC", true}, {"EIO"}, {"EFBIG"}, {"EINTR"}, {"short"}}},
      {"fstat", {{"EIO"}, {"ENOMEM"}}},
      {"fstatat", {{"EACCES"}, {"ENOMEM"}}},
      {"statx", {{"ENOMEM"}, {"ENOSYS"}}},
      {"access", {{"EACCES"}, {"EROFS"}}},
      {"fsync", {{"EIO"}, {"ENOSPC"}}},
      {"fdatasync", {{"EIO"}, {"ENOSPC"}}},
      {"syncfs", {{"EIO"}}},
      {"close", {{"EIO"}, {"EINTR"}}},
      {"ftruncate", {{"EIO"}, {"EFBIG"}, {"EPERM"}}},
      {"fallocate", {{"ENOSPC"}, {"EOPNOTSUPP"}, {"EFBIG"}}},
      {"fchmod", {{"EPERM"}, {"EIO"}}},
      {"fchown", {{"EPERM"}, {"EIO"}}},
      {"fcntl", {{"EPERM"}}},
      {"lseek", {{"EINVAL"}}},
      {"readlink", {{"EACCES"}, {"ENOENT"}}},
      {"link", {{"ENOSPC"}, {"EEXIST"}, {"EPERM"}}},
      {"rename", {{"ENOSPC"}, {"EIO"}, {"EPERM"}}},
      {"unlink", {{"EIO"}, {"EPERM"}}},
      {"xattr", {{"ENOTSUP"}, {"ERANGE"}, {"EIO"}}},
      {"fsetxattr", {{"ENOSPC"}, {"EPERM"}, {"ENOTSUP"}}},
      {"fremovexattr", {{"ENODATA"}, {"EPERM"}}},
      {"fstatfs", {{"EIO"}, {"ENOSYS"}}},
      {"fadvise", {{"EINVAL"}}},
      {"opendir", {{"EMFILE"}, {"ENOMEM"}}},
      {"readdir", {{"EIO"}}},
      {"getcwd", {{"ENOENT"}, {"EACCES"}}},
      {"pipe", {{"EMFILE"}, {"ENFILE"}}},
      {"spawn", {{"EAGAIN"}, {"ENOMEM"}, {"ENOENT"}}},
      {"wait", {{"EINTR"}, {"ECHILD"}}},
      {"kill", {{"ESRCH"}, {"EPERM"}}},
      {"dup2", {{"EMFILE"}, {"EBUSY"}}},
      {"setpgid", {{"EPERM"}}},
      {"poll", {{"EINTR"}, {"ENOMEM"}}},
      {"ioctl", {{"ENOTTY"}, {"EIO"}}},
      {"tcgetattr", {{"ENOTTY"}, {"EIO"}}},
      {"tcsetattr", {{"EIO"}, {"EINTR"}}},
      {"tcflush", {{"EIO"}}},
      {"tcgetpgrp", {{"ENOTTY"}}},
      {"tcsetpgrp", {{"EPERM"}, {"ENOTTY"}}},
      {"fwrite", {{"EIO"}, {"ENOSPC"}, {"EPIPE"}}},
      {"fflush", {{"EIO"}, {"ENOSPC"}}},
  };
  return table;
}

/// The messages a copy that fails may end with (the start of each, those
/// that name a file go on with its name).
bool isCopyMessage(const std::string& line) {
  static const char* const kMessages[] = {"File not found - ",
                                          "Ambiguous file name - ",
                                          "Cannot copy from a device - ",
                                          "Not ready writing device - ",
                                          "Cannot replace a mounted file - ",
                                          "Verify error - ",
                                          "Cannot ask to overwrite - "};
  static const std::set<std::string> kWhole = {"Path not found",
                                               "Invalid path",
                                               "Access denied",
                                               "File cannot be copied onto itself",
                                               "Insufficient disk space",
                                               "Write protect error",
                                               "Read fault",
                                               "Invalid drive specification",
                                               "Write fault"};
  if (kWhole.count(line) != 0) return true;
  return std::any_of(std::begin(kMessages), std::end(kMessages),
                     [&](const char* start) { return line.rfind(start, 0) == 0; });
}

/// Every name below `directory` with what it holds: a file's content, a
/// link's target, a directory's mark.
std::map<std::string, std::string> snapshot(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const std::string& name : treeOf(directory)) {
    const std::string path = directory + "/" + name;
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) continue;
    if (S_ISLNK(status.st_mode)) {
      char target[4096];
      ssize_t length = readlink(path.c_str(), target, sizeof target);
      files[name] = "link to " + std::string(target, length > 0 ? length : 0);
    } else if (S_ISDIR(status.st_mode)) {
      files[name] = "directory";
    } else {
      files[name] = readFile(path);
    }
  }
  return files;
}

/// Makes a case's files in `run`, a new directory of `base`.
void prepare(const SweepCase& c, const std::string& run) {
  if (mkdir(run.c_str(), 0777) != 0 || chmod(run.c_str(), 0777) != 0)
    throw std::runtime_error("no directory " + run + ": " + std::strerror(errno));
  writeFile(run + "/new.scr", "new screen", 0644);
  writeFile(run + "/more.scr", "more\x1a", 0644);
  const std::string destination = run + "/" + c.destination;
  if (c.setting == Setting::appendOnlyDirectory) {
    if (mkdir((run + "/ao").c_str(), 0777) != 0) throw std::runtime_error("no ao/");
  }
  if (std::string(c.name) == "ThroughDanglingLink") {
    if (symlink("made.dat", (run + "/LINK.DAT").c_str()) != 0) throw std::runtime_error("link");
  }
  if (std::string(c.name) == "ThroughLink") {
    if (symlink("SCREEN.DAT", (run + "/LINK.DAT").c_str()) != 0) throw std::runtime_error("link");
  }
  if (c.old) writeFile(destination, kOld, c.setting == Setting::otherOwner ? 0666 : 0640);
  if (c.setting == Setting::otherOwner && chmod(destination.c_str(), 0666) != 0)
    throw std::runtime_error("chmod");
  if (c.setting == Setting::bindMounted) {
    writeFile(run + "/" + c.linkedAs, kOld, 0640);
    if (mount((run + "/" + c.linkedAs).c_str(), destination.c_str(), nullptr, MS_BIND, nullptr) !=
        0)
      throw std::runtime_error("skip: no bind mount here");
  } else if (*c.linkedAs != '\0' &&
             link(destination.c_str(), (run + "/" + c.linkedAs).c_str()) != 0) {
    throw std::runtime_error("no hard link");
  }
  if (c.setting == Setting::appendOnlyDirectory && !makeAppendOnly(run + "/ao"))
    throw std::runtime_error("skip: no append-only directory here");
  if (c.printer) {
    if (mkdir((run + "/bin").c_str(), 0755) != 0) throw std::runtime_error("no bin/");
    writeFile(run + "/bin/lp", "#!/bin/sh\nexec cat >> '" + run + "/printed'\n", 0755);
  }
}

class Sweep {
 public:
  Sweep(const SweepCase& c, std::string base) : c_(c), base_(std::move(base)) {}

  /// The problems found, one a line; "" when there are none.
  std::string run() {
    const std::string clean = next();
    const RunResult cleanResult = copy(clean, "");
    if (cleanResult.exitCode() != 0) return "the clean run failed: " + cleanResult.output;
    newContent_ = *c_.destination == '\0' ? "" : readFile(clean + "/" + c_.destination);
    cleanFiles_ = snapshot(clean);
    std::map<std::string, long> counts;
    // The writes made once room was reserved for them: a file system cannot
    // run out of that room, so a full disk that lasts is not tried on them.
    std::set<long> reservedWrites;
    bool reserved = false;
    std::istringstream trace(readFile(clean + ".trace"));
    for (std::string line; std::getline(trace, line);) {
      std::istringstream fields(line);
      std::string program, call, ordinal;
      if (!(fields >> program >> call >> ordinal) || program != "kelvoma-command") continue;
      counts[call] = std::max(counts[call], std::stol(ordinal));
      if (call == "fallocate") reserved = true;
      if (call == "write" && reserved) reservedWrites.insert(std::stol(ordinal));
    }
    if (counts.empty()) return "the shim saw no call of the clean run";
    std::string problems;
    for (const auto& [call, count] : counts) {
      auto failures = failuresByCall().find(call);
      if (failures == failuresByCall().end()) {
        problems += "no errors known for the call " + call + "\n";
        continue;
      }
      for (long ordinal = 1; ordinal <= count; ++ordinal) {
        for (const Failure& failure : failures->second) {
          if (failure.lasting && reservedWrites.count(ordinal) != 0) continue;
          const std::string injected = "kelvoma-command:" + call + ":" + std::to_string(ordinal) +
                                       (failure.lasting ? "+:" : ":") + failure.what;
          problems += check(injected, call, failure);
        }
      }
    }
    return problems;
  }

 private:
  static std::string newContent() { return "new screen"; }

  std::string next() { return base_ + "/r" + std::to_string(runs_++); }

  RunResult copy(const std::string& run, const std::string& injected) {
    prepare(c_, run);
    before_ = snapshot(run);
    RunOptions options(run);
    std::string preload = std::string("LD_PRELOAD=") + kCallShim;
    if (c_.named) preload += std::string(":") + kNoUnnamedFiles;
    options.withEnv(preload).withEnv("KELVOMA_CALL_TRACE=" + run + ".trace");
    if (!injected.empty()) options.withEnv("KELVOMA_FAIL=" + injected);
    if (c_.printer) options.withEnv("PATH=" + run + "/bin:/usr/bin:/bin");
    if (c_.setting == Setting::otherOwner) {
      options.asUnprivileged();
    }
    return runLine(c_.line, options);
  }

  std::string check(const std::string& injected, const std::string& call, const Failure& failure) {
    const std::string run = next();
    const RunResult result = copy(run, injected);
    std::map<std::string, std::string> after = snapshot(run);
    std::string problems;
    auto problem = [&](const std::string& what) {
      problems += injected + ": " + what + " (output: " + printable(result.output) + ")\n";
    };
    const int status = result.exitCode();
    // The destination and its other names: old or new, whole, and one file.
    std::vector<std::string> names;
    if (*c_.destination != '\0') names.push_back(c_.destination);
    if (*c_.linkedAs != '\0') names.push_back(c_.linkedAs);
    const std::string oldContent = c_.old ? std::string(kOld) : std::string();
    for (const std::string& name : names) {
      auto found = after.find(name);
      const bool there = found != after.end();
      if (status == 0 && (!there || found->second != newContent_)) {
        problem(name + " is not the new content whole after a copy reported made");
      } else if (there && found->second != newContent_ &&
                 !(c_.old && found->second == oldContent)) {
        problem(name + " is neither the old content nor the new: " + printable(found->second));
      } else if (!there && c_.old) {
        problem(name + " is gone");
      }
    }
    // Every other file as it was; nothing new but the destination.
    for (const auto& [name, content] : after) {
      if (std::find(names.begin(), names.end(), name) != names.end()) continue;
      if (name == "printed") continue;
      auto was = before_.find(name);
      if (was == before_.end()) {
        problem("a file is left: " + name);
      } else if (was->second != content) {
        problem(name + " changed");
      }
    }
    for (const auto& [name, content] : before_) {
      if (after.count(name) == 0) problem(name + " went");
    }
    if (c_.printer) {
      const std::string printed = after.count("printed") != 0 ? after["printed"] : "";
      if (status == 0 && printed != "new screen") problem("the job printed is not whole");
      if (status != 0 && !printed.empty() && printed != "new screen")
        problem("a part of the job was printed");
    }
    // The output tells the outcome; a failed write of the output itself
    // may leave it short.
    const bool outputFails = call == "fwrite" || call == "fflush" || call == "write";
    // What a copy to the console wrote stands before the message, on its line.
    const bool console = std::string(c_.line).find("CON") != std::string::npos;
    // A reservation refused for want of room is a full disk, never a copy made.
    const bool roomRefused = call == "fallocate" && (std::strcmp(failure.what, "ENOSPC") == 0 ||
                                                     std::strcmp(failure.what, "EFBIG") == 0);
    if (status == 0 && roomRefused) problem("a copy made where its room was refused");
    if (status == 0) {
      if (result.output != (console ? "new screen" + std::string(kOneCopied) : kOneCopied) &&
          !outputFails)
        problem("status 0 without \"1 file(s) copied\"");
    } else if (status == 1) {
      const std::string& out = result.output;
      const std::size_t end = out.rfind(kNoneCopied);
      const std::size_t lineStart =
          end == std::string::npos || end == 0 ? 0 : out.rfind('\n', end - 2);
      const std::string message =
          end == std::string::npos || end == 0
              ? ""
              : out.substr(lineStart == std::string::npos ? 0 : lineStart + 1,
                           end - 1 - (lineStart == std::string::npos ? 0 : lineStart + 1));
      if (end == std::string::npos || end + std::strlen(kNoneCopied) != out.size()) {
        if (!outputFails) problem("a failure without \"0 file(s) copied\" at its end");
      } else if (!isCopyMessage(message) && !(console && message.rfind(newContent(), 0) == 0 &&
                                              isCopyMessage(message.substr(newContent().size())))) {
        problem("a failure with no message of the copy: \"" + printable(message) + "\"");
      } else if ((std::strcmp(failure.what, "ENOSPC") == 0 ||
                  std::strcmp(failure.what, "EFBIG") == 0) &&
                 (call == "write" || call == "fallocate") && message != "Insufficient disk space" &&
                 message.rfind("Not ready", 0) != 0) {
        problem("a full disk told as \"" + message + "\"");
      }
      if (out.find(kOneCopied) != std::string::npos) problem("a failure also says it copied");
    } else {
      problem("ended with wait status " + std::to_string(result.waitStatus));
    }
    return problems;
  }

  const SweepCase& c_;
  std::string base_;
  int runs_ = 0;
  std::string newContent_;
  std::map<std::string, std::string> cleanFiles_;
  std::map<std::string, std::string> before_;
};

class CopySweepTest : public ::testing::TestWithParam<SweepCase> {};

TEST_P(CopySweepTest, EveryFailedCallLeavesOldOrNewWholeAndSaysSo) {
  if (kCallShim == nullptr)
    GTEST_SKIP() << "no call shim in this build (a sanitized runtime must be loaded first)";
  const SweepCase& c = GetParam();
#ifdef KELVOMA_PORTABLE
  if (c.setting == Setting::bindMounted) GTEST_SKIP() << linux_only::kBindMounts;
  if (c.setting == Setting::appendOnlyDirectory) GTEST_SKIP() << linux_only::kInodeFlags;
#endif
  ScratchDir dir;
  if (c.setting == Setting::otherOwner && !canRunUnprivileged(dir.path()))
    GTEST_SKIP() << "runs as another user need root";
  // The runs' traces are written beside their directories, by any user.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const std::string report = reportOfChild([&] {
    std::string base = dir.path();
    if (c.setting == Setting::bindMounted && !enterOwnMountNamespace())
      return std::string("skip: no mount namespace of its own");
    if (c.setting == Setting::appendOnlyDirectory) {
      base = dir / "tmpfs";
      if (mkdir(base.c_str(), 0777) != 0 || !enterOwnMountNamespace() ||
          mount("kelvoma-sweep", base.c_str(), "tmpfs", 0, "size=16m,mode=0777") != 0)
        return std::string("skip: no tmpfs in a mount namespace of its own");
    }
    try {
      return Sweep(c, base).run();
    } catch (const std::runtime_error& error) {
      return std::string(error.what());
    }
  });
  if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
}

INSTANTIATE_TEST_SUITE_P(Copies, CopySweepTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvoma::command::testing
