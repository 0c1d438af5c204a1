// kelvoma --check against the run it predicts, on thousands of random lists
// and small trees: screen files in several spellings, a directory, a FIFO with
// no reader, a read-only directory, files of another owner, links, quoted
// names, drive letters, switches, joins, counts that match or not. Each case
// runs `kelvoma --check --at T` and then kelvoma itself with its clock frozen
// at T and the bundled interpreter, both as an unprivileged user when the
// suite runs as root, with no terminal. It asserts that the check changed
// nothing, that "No problems found" means the run ended 0 and copied, that a
// run that failed or copied nothing was flagged, and that a check that ended
// with an error number predicts the run's status.
//
// KELVOMA_DIFFERENTIAL_CASES and KELVOMA_DIFFERENTIAL_SEED change the number
// of cases and the first seed.
#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Not every C library declares it in <unistd.h>.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace {

constexpr uid_t kOtherUser = 65534;  // the unprivileged user the cases run as, under root

std::string libfaketime() {
  glob_t found{};
  std::string path;
  if (::glob("/usr/lib/*/faketime/libfaketime.so.1", 0, nullptr, &found) == 0 && found.gl_pathc > 0)
    path = found.gl_pathv[0];
  ::globfree(&found);
  return path;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) throw std::runtime_error("cannot write " + path);
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    ::close(fd);
    throw std::runtime_error("short write " + path);
  }
  ::close(fd);
  ::chmod(path.c_str(), mode);
}

/// Everything about a tree that a write could change, as text.
void snapshot(const std::string& directory, const std::string& prefix, std::string& into) {
  DIR* entries = ::opendir(directory.c_str());
  if (entries == nullptr) {
    into += prefix + " <unreadable>\n";
    return;
  }
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(entries)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(entries);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = directory + "/" + name;
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) continue;
    std::ostringstream line;
    line << prefix << name << " mode=" << std::oct << status.st_mode << std::dec
         << " uid=" << status.st_uid << " size=" << status.st_size
         << " mtime=" << status.st_mtim.tv_sec << "." << status.st_mtim.tv_nsec
         << " links=" << status.st_nlink;
    if (S_ISLNK(status.st_mode)) {
      char target[4096];
      ssize_t length = ::readlink(path.c_str(), target, sizeof target);
      line << " -> " << std::string(target, length > 0 ? static_cast<std::size_t>(length) : 0);
    }
    into += line.str() + "\n";
    if (S_ISREG(status.st_mode)) into += "  [" + readFile(path) + "]\n";
    if (S_ISDIR(status.st_mode)) snapshot(path, prefix + name + "/", into);
  }
}

struct Ran {
  int status = -1;
  std::string out;
};

/// Runs `argv` in `directory` with `env`, standard input from /dev/null and
/// the output to a file, in a session of its own with no controlling
/// terminal (a /-Y copy then has no terminal to ask on, whatever terminal
/// the suite was started from), and waits for it.
Ran run(const std::vector<std::string>& argv, const std::string& directory,
        const std::vector<std::string>& env, const std::string& outPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t child = -1;
  Ran ran;
  if (::posix_spawn(&child, args[0], &actions, &attributes, args.data(), envp.data()) == 0) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ran.out = readFile(outPath);
  return ran;
}

/// One random case: a tree, a list and a time.
struct Case {
  std::string list;
  std::string clock;  ///< HH:MM:SS.cc
  std::vector<std::string> env;
};

template <std::size_t N>
const char* pick(std::mt19937& random, const char* const (&choices)[N]) {
  return choices[std::uniform_int_distribution<std::size_t>(0, N - 1)(random)];
}

/// Makes the tree in `root` and the case that goes with it.
Case makeCase(std::mt19937& random, const std::string& root, bool asRoot) {
  auto chance = [&](int percent) {
    return std::uniform_int_distribution<int>(0, 99)(random) < percent;
  };
  auto path = [&](const std::string& name) { return root + "/" + name; };
  ::mkdir(path("SUB").c_str(), 0755);
  ::mkdir(path("DIR").c_str(), 0755);
  ::mkdir(path("RO").c_str(), 0755);
  if (chance(80)) writeFile(path("A.SCR"), "screen a");
  if (chance(60)) writeFile(path("b.scr"), "screen b");
  if (chance(70)) writeFile(path("SUB/C.SCR"), "screen c");
  if (chance(30)) writeFile(path("SUB/c.scr"), "screen c lower");
  if (chance(50)) writeFile(path("HIGH NOON.SCR"), "screen noon");
  if (chance(20)) writeFile(path("UNREAD.SCR"), "unreadable", 0200);
  if (chance(60)) writeFile(path("SCREEN.DAT"), "old screen");
  if (chance(30)) writeFile(path("LOCKED.DAT"), "locked", 0444);
  if (chance(40)) writeFile(path("RO/SCREEN.DAT"), "old in ro", 0666);
  if (chance(40)) ::mkfifo(path("PIPE").c_str(), 0666);
  if (chance(30) && ::access(path("SCREEN.DAT").c_str(), F_OK) == 0)
    ::link(path("SCREEN.DAT").c_str(), path("HARD.DAT").c_str());
  if (chance(30)) ::symlink("SCREEN.DAT", path("LINK.DAT").c_str());
  if (chance(20)) ::symlink("NOWHERE.DAT", path("DANGLING.DAT").c_str());
  if (chance(30)) writeFile(path("OTHER.DAT"), "another owner's", 0666);
  if (asRoot) {
    // The tree is the unprivileged user's, but for OTHER.DAT and RO.
    for (const char* name : {"", "/SUB", "/DIR", "/A.SCR", "/b.scr", "/SUB/C.SCR", "/SUB/c.scr",
                             "/HIGH NOON.SCR", "/UNREAD.SCR", "/SCREEN.DAT", "/LOCKED.DAT", "/PIPE",
                             "/LINK.DAT", "/DANGLING.DAT", "/RO/SCREEN.DAT"})
      ::lchown((root + name).c_str(), kOtherUser, kOtherUser);
  }
  ::chmod(path("RO").c_str(), 0555);

  static const char* const kEntries[] = {
      "A.SCR ",
      "a.scr ",
      "b.scr ",
      "B.SCR ",
      "SUB\\C.SCR ",
      "sub\\c.scr ",
      "SUB\\C.SCR",
      "\"HIGH NOON.SCR\" ",
      "HIGH NOON.SCR ",
      "GONE.SCR ",
      "DIR ",
      "PIPE ",
      "UNREAD.SCR ",
      "A.SCR+b.scr ",
      "A.SCR + SUB\\C.SCR ",
      "/B A.SCR ",
      "A.SCR /A ",
      "A.SCR /Q ",
      "C:A.SCR ",
      "C:\\SUB\\C.SCR ",
      "Z:A.SCR ",
      "",
      "A.SCR",
      "SCREEN.DAT ",
      "A.SCR /V ",
      "/-Y A.SCR ",
      "SUB ",
      "A.SCR SUB ",
      "\"\" ",
      "RO\\SCREEN.DAT ",
      "LINK.DAT ",
      "/dev/null ",
      "A.SCR+ ",
      "+A.SCR ",
      "NUL ",
      "con ",
      "/proc/self/status ",
      "HARD.DAT ",
  };
  static const char* const kDestinations[] = {
      "SCREEN.DAT",
      "screen.dat",
      "A.SCR",
      "SUB",
      "SUB\\",
      "NONE\\X.DAT",
      "RO\\SCREEN.DAT",
      "RO",
      "PIPE",
      "",
      " SCREEN.DAT",
      "/B SCREEN.DAT",
      "C:\\SCREEN.DAT",
      "C:NEW.DAT",
      "LINK.DAT",
      "HARD.DAT",
      "DANGLING.DAT",
      "LOCKED.DAT",
      "DIR",
      "NEW.DAT",
      "OTHER.DAT",
      "DIR\\",
      "/dev/null",
      "SCREEN.DAT /Y",
      "SCREEN.DAT /Z",
      "UNREAD.SCR",
      "NEW.DAT X",
      "/V NEW.DAT",
      "NUL",
      "nul.dat",
      "CON",
      "AUX",
      "SUB\\COM1",
  };
  const int entries = std::uniform_int_distribution<int>(1, 4)(random);
  int count = entries;
  if (chance(20)) count += std::uniform_int_distribution<int>(-1, 2)(random);
  Case made;
  made.list = std::to_string(count) + "\r\n";
  for (int i = 0; i < entries; ++i) made.list += std::string(pick(random, kEntries)) + "\r\n";
  made.list += std::string(pick(random, kDestinations)) + "\r\n";
  writeFile(path("kelvoma.cfg"), made.list);
  if (asRoot) ::lchown(path("kelvoma.cfg").c_str(), kOtherUser, kOtherUser);

  char clock[32];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d.%02d",
                std::uniform_int_distribution<int>(0, 23)(random),
                std::uniform_int_distribution<int>(0, 59)(random),
                std::uniform_int_distribution<int>(0, 59)(random),
                std::uniform_int_distribution<int>(0, 99)(random));
  made.clock = clock;
  static const char* const kDrives[] = {
      "", "", "KELVOMA_DRIVE_C=/", "KELVOMA_DRIVE_C=../x", "KELVOMA_DRIVE_C=", "root"};
  std::string drive = pick(random, kDrives);
  if (drive == "root") drive = "KELVOMA_DRIVE_C=" + root;
  if (!drive.empty()) made.env.push_back(drive);
  // An interpreter the kernel does not start, though it is an executable
  // file: the run ends with error 5, and so must the check.
  static const char* const kUnstartable[][2] = {
      {"NOHEADER", "exit 0\n"},
      {"NOSHELL", "#!/nonexistent/sh\nexit 0\n"},
      {"CRLF", "#!/bin/sh\r\nexit 0\r\n"},
      {"NESTED", "#!./NOHEADER\n"},
  };
  if (chance(15)) {
    const auto& chosen = kUnstartable[std::uniform_int_distribution<std::size_t>(0, 3)(random)];
    for (const auto& [name, text] : kUnstartable) {
      writeFile(path(name), text, 0755);
      if (asRoot) ::lchown(path(name).c_str(), kOtherUser, kOtherUser);
    }
    made.env.push_back(std::string("COMSPEC=") + path(chosen[0]));
  }
  return made;
}

std::vector<std::string> baseEnvironment() {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    if (text.starts_with("COMSPEC=") || text.starts_with("KELVOMA_DRIVE_") ||
        text.starts_with("LD_PRELOAD=") || text.starts_with("FAKETIME"))
      continue;
    env.push_back(text);
  }
  env.push_back("LC_ALL=C.UTF-8");
  env.push_back("TZ=UTC");
  return env;
}

TEST(CheckDifferential, TheCheckSaysWhatTheRunDoes) {
  const std::string faketime = libfaketime();
  if (faketime.empty()) GTEST_SKIP() << "libfaketime is not installed";
  const bool asRoot = ::geteuid() == 0;
  if (asRoot && ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "cannot drop root rights";
  const char* casesSetting = std::getenv("KELVOMA_DIFFERENTIAL_CASES");
  const char* seedSetting = std::getenv("KELVOMA_DIFFERENTIAL_SEED");
  const unsigned cases = casesSetting ? static_cast<unsigned>(std::atoi(casesSetting)) : 2000;
  const unsigned firstSeed = seedSetting ? static_cast<unsigned>(std::atoi(seedSetting)) : 1;
  // libfaketime comes before the sanitizer runtime in the load order.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asanOptions = std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                                  (asan && *asan ? ":" : "") + "verify_asan_link_order=0";
  std::vector<std::string> prefix;
  if (asRoot) prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};

  // The build tree's tmp/ when the suite runs (tests/run-suite.sh sets TMPDIR).
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string scratchParent = tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp";
  std::atomic<unsigned> next{0};
  std::atomic<unsigned> copied{0}, flagged{0};
  std::mutex lock;
  std::vector<std::string> failures;
  auto worker = [&] {
    for (unsigned i; (i = next++) < cases;) {
      const unsigned seed = firstSeed + i;
      std::mt19937 random(seed);
      std::string scratch = scratchParent + "/kelvoma-differential-XXXXXX";
      if (::mkdtemp(scratch.data()) == nullptr) continue;
      const std::string root = scratch;
      const std::string output = root + ".out";
      std::string problem;
      try {
        Case made = makeCase(random, root, asRoot);
        std::vector<std::string> env = baseEnvironment();
        env.insert(env.end(), made.env.begin(), made.env.end());
        std::string before, after;
        snapshot(root, "", before);

        std::vector<std::string> check = prefix;
        check.insert(check.end(), {KELVOMA_BIN, "--check", "--at", made.clock});
        Ran checked = run(check, root, env, output);
        snapshot(root, "", after);

        // The clock is set past setpriv, so that libfaketime's shared
        // memory is made by the unprivileged user.
        std::vector<std::string> kelvoma = prefix;
        kelvoma.insert(kelvoma.end(), {"/usr/bin/env", "LD_PRELOAD=" + faketime,
                                       "FAKETIME=2026-12-24 " + made.clock + "5",
                                       "FAKETIME_DONT_FAKE_MONOTONIC=1", asanOptions, KELVOMA_BIN});
        Ran ran = run(kelvoma, root, env, output);

        const bool noProblems = checked.out.find("No problems found.") != std::string::npos;
        const bool madeCopy =
            ran.status == 0 && ran.out.find("1 file(s) copied") != std::string::npos;
        if (madeCopy) ++copied;
        if (checked.status != 0) ++flagged;
        if (before != after)
          problem = "the check changed the tree";
        else if (noProblems != (checked.status == 0))
          problem = "\"No problems found\" and the check's status disagree";
        else if (noProblems && !madeCopy)
          problem = "no problems found, but the run did not copy";
        else if (checked.status != 0 && checked.status != 4 && checked.status != ran.status)
          problem = "the check's error number is not the run's status";
        if (!problem.empty()) {
          std::ostringstream text;
          text << "seed " << seed << ": " << problem << "\n--- list\n"
               << made.list << "--- environment\n";
          for (const std::string& entry : made.env) text << entry << "\n";
          text << "--- tree before\n"
               << before << "--- check (status " << checked.status << ")\n"
               << checked.out << "--- run at " << made.clock << " (status " << ran.status << ")\n"
               << ran.out;
          std::lock_guard<std::mutex> hold(lock);
          failures.push_back(text.str());
        }
      } catch (const std::exception& error) {
        std::lock_guard<std::mutex> hold(lock);
        failures.push_back("seed " + std::to_string(seed) + ": " + error.what());
      }
      ::chmod((root + "/RO").c_str(), 0755);
      std::error_code ignored;
      std::filesystem::remove_all(root, ignored);
      std::filesystem::remove(output, ignored);
    }
  };
  const unsigned threads = std::max(2u, std::min(12u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
  for (std::thread& thread : pool) thread.join();
  for (std::size_t i = 0; i < failures.size() && i < 5; ++i) ADD_FAILURE() << failures[i];
  EXPECT_EQ(failures.size(), 0u) << "of " << cases << " cases";
  // The generator reaches both sides.
  EXPECT_GT(copied.load(), cases / 20);
  EXPECT_GT(flagged.load(), cases / 5);
}

}  // namespace
