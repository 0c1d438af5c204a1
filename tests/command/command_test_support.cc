/*
 * Runs the program at KELVOMA_COMMAND_PATH in child processes, collects what it prints and how it
 * ends, and builds the files, names and namespaces such runs need. runCommand, runLineOnTerminal
 * and startLine go through spawn, which readies arguments and environment in the parent, forks,
 * and lets prepareChild apply the RunOptions before execve; runWithDescriptors forks by itself. A
 * child that cannot be set up ends with a code from 124 to 127, while the parent mostly throws
 * through fail. Wait statuses are passed on raw, and RunResult::exitCode decodes the one in a
 * RunResult.
 */
#include "command_test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace kelvoma::command::testing {

namespace {

// Serves as user id and group id alike; setuid and setgid take bare numbers, so no account of that
// id has to exist.
constexpr uid_t kUnprivilegedId = 65534;

// Reads errno when called, so no other library call may come between the failed call and this one.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

/// In the child, before the program starts: the signal dispositions the
/// program would get from a shell, and the user asked for.
void prepareChild(const RunOptions& options) {
  // An ignored signal stays ignored across execve, so a suite started with SIGINT ignored, for
  // example, would otherwise hand that on to the program.
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ}) {
    std::signal(signal, SIG_DFL);
  }
  // A run ended by SIGQUIT leaves no core file among the test's files.
  struct rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  // Entered before any change of user, so the tests' own rights decide here. An empty path fails
  // as well and ends the child with 125.
  if (chdir(options.directory.c_str()) != 0) _exit(125);
  if (options.mask) umask(*options.mask);
  if (options.unprivileged) {
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups.
    if (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 ||
        setuid(kUnprivilegedId) != 0) {
      _exit(126);
    }
  }
  if (options.unmappedNamespace) {
    // Read before unshare: in a new user namespace without a map, geteuid and getegid report the
    // overflow id instead of the real one.
    const std::string user = std::to_string(geteuid());
    const std::string group = std::to_string(getegid());
    if (unshare(CLONE_NEWUSER) != 0) _exit(126);
    // Without namespaceRoot no map is written and the ids stay unmapped. With it, user 1000 writes
    // "0 1000 1": id 0 inside stands for id 1000 outside, for a range of one id.
    if (options.namespaceRoot) {
      // The change of user made /proc/self root's; the maps are written there.
      prctl(PR_SET_DUMPABLE, 1);
      // An unprivileged process may write gid_map only after setgroups has been denied, so this
      // comes first.
      writeProcFile("/proc/self/setgroups", "deny");
      if (!writeProcFile("/proc/self/uid_map", "0 " + user + " 1") ||
          !writeProcFile("/proc/self/gid_map", "0 " + group + " 1")) {
        _exit(126);
      }
    }
  }
}

/// Starts kelvoma-command in a session of its own: without a controlling
/// terminal, or with `input` as its controlling terminal when `controlling`.
pid_t spawn(const std::vector<std::string>& arguments, const RunOptions& options, int input,
            int output, bool controlling = false) {
  std::vector<std::string> words = {KELVOMA_COMMAND_PATH};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  // argv points into the strings of words, which must not change or grow from here until the exec.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The environment is made before the fork: the child only calls exec.
  std::vector<std::string> entries;
  // The name keeps its '=', so a given "PATH=/bin" replaces the inherited "PATH=..." but leaves
  // "PATHEXT=..." alone.
  auto setAgain = [&](std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('=') + 1);
    for (const std::string& given : options.environment)
      if (given.starts_with(name)) return true;
    return false;
  };
  // Inherited KELVOMA_DRIVE_ entries are dropped, so the program sees just those that
  // options.environment sets, whatever shell started the suite.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string_view(*entry).rfind("KELVOMA_DRIVE_", 0) != 0 && !setAgain(*entry))
      entries.emplace_back(*entry);
  }
  entries.insert(entries.end(), options.environment.begin(), options.environment.end());
  std::vector<char*> envp;
  envp.reserve(entries.size() + 1);
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    // The copies made by dup2 do not carry O_CLOEXEC, so 0 and 1 stay open across the exec while
    // the originals close. Standard error is left as inherited.
    if (dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0) _exit(124);
    // Never the terminal the tests were started from.
    if (setsid() < 0) _exit(124);
    // Only a session leader without a controlling terminal may take one, so this has to follow
    // setsid.
    if (controlling && ioctl(STDIN_FILENO, TIOCSCTTY, 0) != 0) _exit(124);
    prepareChild(options);
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve failed. _exit skips the exit handlers and stdio buffers copied from
    // the test process, which would otherwise run or be written twice.
    _exit(127);
  }
  return pid;
}

// Returns the raw wait status. A signal that interrupts the wait restarts it; other errors throw,
// as for a pid that was already reaped.
int waitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) fail("waitpid");
  }
  return status;
}

}  // namespace

ScratchDir::ScratchDir() {
  const char* base = std::getenv("TMPDIR");
  std::string name = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                     "/kelvoma-command-test-XXXXXX";
  // mkdtemp replaces the X's inside name itself, so path_ can be set only afterwards.
  if (mkdtemp(name.data()) == nullptr) fail("mkdtemp");
  path_ = name;
  // mkdtemp makes the directory with mode 0700; a run under the unprivileged id must be able to
  // enter it.
  if (chmod(path_.c_str(), 0755) != 0) fail("chmod");
}

ScratchDir::~ScratchDir() {
  namespace fs = std::filesystem;
  std::error_code ignored;
  // Directories a test made read-only must open again before they can be emptied.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  // Each directory is opened up while the iterator stands on it, before the increment goes down
  // into it, so nested read-only directories are reached too.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // is_directory follows links, so without the second test a link to a directory elsewhere would
    // change the permissions of its target.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

std::string ScratchDir::operator/(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

// The mode is set by chmod after writing, so the umask does not touch it and a read-only mode such
// as 0444 still lets the content in. An existing file is emptied first.
void writeFile(const std::string& path, std::string_view content, mode_t mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) fail("open " + path);
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t written = write(fd, content.data() + done, content.size() - done);
    if (written < 0) fail("write " + path);
    done += static_cast<std::size_t>(written);
  }
  close(fd);
  if (chmod(path.c_str(), mode) != 0) fail("chmod " + path);
}

// A file that is missing or cannot be opened gives an empty string, just as an empty file does; a
// test that cares must check for existence itself.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// A pipe ends only when every copy of its write end is closed, so callers close their own copy
// first. Read errors other than EINTR count as the end.
std::string readToEnd(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(count));
  }
}

// Sorted because directory order is unspecified; a directory that cannot be opened throws.
std::vector<std::string> entriesOf(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Lists directories as well as files, relative to the start: a file b in a gives "a" and "a/b".
// Links to directories are listed but not entered.
std::vector<std::string> treeOf(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    names.push_back(entry.path().lexically_relative(directory).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Adds the name only if it is not there yet, and sorts in either case, so the result compares
// directly with entriesOf or treeOf.
std::vector<std::string> withName(std::vector<std::string> names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

// Real exit codes run from 0 to 255, so -1 marks a run ended by a signal.
int RunResult::exitCode() const { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1; }

RunResult runCommand(const std::vector<std::string>& arguments, const RunOptions& options) {
  int input[2];
  int output[2];
  // Without O_CLOEXEC the program would itself hold the write end of its input and never see that
  // input end.
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) fail("pipe");
  pid_t pid = spawn(arguments, options, input[0], output[1]);
  close(input[0]);
  close(output[1]);
  // The inputs of the tests are far below the size of a pipe's buffer.
  std::size_t done = 0;
  while (done < options.input.size()) {
    ssize_t written = write(input[1], options.input.data() + done, options.input.size() - done);
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  // Gives the program the end of its input; one that reads to the end would otherwise wait while
  // readToEnd waits for it.
  close(input[1]);

  RunResult result;
  result.output = readToEnd(output[0]);
  close(output[0]);
  // Waits only after reading: a program with more output than the pipe holds would block and never
  // exit.
  result.waitStatus = waitFor(pid);
  return result;
}

// The line travels as one argument after /C, so splitting it into words is left to the program.
RunResult runLine(std::string_view line, const RunOptions& options) {
  return runCommand({"/C", std::string(line)}, options);
}

// Runs the line on a new pseudoterminal and types keys once, after the question appears. With
// outputFile set, standard output goes there and the result holds only what still reaches the
// terminal.
RunResult runLineOnTerminal(std::string_view line, std::string_view keys,
                            const RunOptions& options) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) fail("posix_openpt");
  int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) fail("open the terminal");
  termios settings;
  if (tcgetattr(terminal, &settings) != 0) fail("tcgetattr");
  // With echo on, the typed keys would come back through master and look like output of the
  // program. It is turned off before the first key is written.
  settings.c_lflag &= static_cast<tcflag_t>(~ECHO);
  if (tcsetattr(terminal, TCSANOW, &settings) != 0) fail("tcsetattr");
  // Keys typed before the program asks anything, as during a long run.
  const std::string& ahead = options.typedAhead;
  if (write(master, ahead.data(), ahead.size()) != static_cast<ssize_t>(ahead.size())) {
    fail("keys typed ahead");
  }
  int output = terminal;
  if (!options.outputFile.empty()) {
    output = open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output < 0) fail("open " + options.outputFile);
  }
  pid_t pid = spawn({"/C", std::string(line)}, options, terminal, output, true);
  if (output != terminal) close(output);
  // While the parent kept this open, reading master would not fail after the program's exit, and
  // the loop would run on to its deadline.
  close(terminal);

  RunResult result;
  bool typed = keys.empty();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    // The keys are typed once the question is on the terminal, as a user
    // answers it.
    if (!typed && result.output.find("(Yes/No/All)?") != std::string::npos) {
      if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
        fail("keys");
      }
      typed = true;
    }
    struct pollfd ready = {master, POLLIN, 0};
    // The deadline is looked at only after 10 ms without output. A killed run keeps the output so
    // far, and its exitCode is -1.
    if (poll(&ready, 1, 10) == 0) {
      if (std::chrono::steady_clock::now() < deadline) continue;
      kill(pid, SIGKILL);
      break;
    }
    char buffer[4096];
    ssize_t count = read(master, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;  // EIO once the program and its terminal are gone
    for (ssize_t i = 0; i < count; ++i) {
      // The terminal turns "\n" into "\r\n" on output; dropping '\r' lets tests compare with plain
      // "\n".
      if (buffer[i] != '\r') result.output += buffer[i];
    }
  }
  close(master);
  result.waitStatus = waitFor(pid);
  return result;
}

// Returns the raw wait status, -1 after a timeout, or -2 if fork failed.
int runWithDescriptors(const std::string& line, const std::string& directory,
                       const std::map<int, int>& descriptors) {
  pid_t pid = fork();
  if (pid < 0) return -2;
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    // Never the terminal the tests were started from.
    if (setsid() < 0) _exit(124);
    // Targets are filled in ascending order, so a source must not be a target already filled: with
    // {3: 4, 4: 3}, 3 becomes a copy of 4, and 4 then gets itself back. Entries for 0 and 1
    // override /dev/null.
    for (const auto& [target, fd] : descriptors) {
      if (dup2(fd, target) < 0) _exit(124);
    }
    if (chdir(directory.c_str()) != 0) _exit(125);
    // Unlike spawn, this hands on the environment and signal dispositions as they are.
    execl(KELVOMA_COMMAND_PATH, KELVOMA_COMMAND_PATH, "/C", line.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > giveUp) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    usleep(1000);
  }
  return status;
}

// Returns at once with the program running on /dev/null; the caller has to wait for the pid.
pid_t startLine(std::string_view line, const RunOptions& options) {
  int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (nothing < 0) fail("open /dev/null");
  pid_t pid = spawn({"/C", std::string(line)}, options, nothing, nothing);
  close(nothing);
  return pid;
}

// Test names may hold only letters, digits and underscores; the index keeps texts apart that
// become equal. Index 3 with "C:\A" gives "3_C__A".
std::string caseName(std::size_t index, std::string_view text) {
  std::string name = std::to_string(index) + "_";
  for (char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// Backslash and semicolon are written in hex like the unprintable bytes: a tab becomes "<09>" and
// a backslash "<5C>".
std::string printable(std::string_view text) {
  std::string shown;
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && c != '\\' && c != ';') {
      shown += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", byte);
      shown += hex;
    }
  }
  return shown;
}

#ifdef KELVOMA_COVERAGE
// gcov's own call that writes the counters out, which _exit would lose.
extern "C" void __gcov_dump();
#endif

// Runs work in a forked child, so changes to ids, namespaces or limits do not reach the suite.
// Variables set there are lost as well; findings must come back in the returned text, and a
// std::exception comes back as "error: " and its message.
std::string reportOfChild(const std::function<std::string()>& work) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) fail("pipe2");
  pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    close(report[0]);
    std::string text;
    try {
      text = work();
    } catch (const std::exception& error) {
      text = std::string("error: ") + error.what();
    }
    bool sent = write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
#ifdef KELVOMA_COVERAGE
    // What the child ran counts in make coverage.
    __gcov_dump();
#endif
    _exit(sent ? 0 : 1);
  }
  // Otherwise this copy of the write end would keep readToEnd from ever returning.
  close(report[1]);
  std::string text = readToEnd(report[0]);
  close(report[0]);
  waitFor(pid);
  return text;
}

bool makeAppendOnly(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The present flags are read first so that setting one keeps the others; if reading fails,
  // nothing is set.
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags |= FS_APPEND_FL;
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return done;
}

bool writeProcFile(const char* path, const std::string& text) {
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The text goes out in one write, since the kernel accepts only a single write to an id map; a
  // partial write counts as failure.
  bool done = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return done;
}

// Gives the calling process a mount namespace of its own: directly where it
/// may (root with the right to mount), else inside a user namespace of its own,
// where it may mount a tmpfs and its user is itself, seen as root.
bool enterOwnMountNamespace() {
  if (unshare(CLONE_NEWNS) != 0) {
    const std::string uid = std::to_string(geteuid());
    const std::string gid = std::to_string(getegid());
    // Asking for both at once makes the new user namespace own the mount namespace, which gives
    // the right to mount in it. The kernel refuses this to a process with several threads.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    writeProcFile("/proc/self/setgroups", "deny");  // absent on old systems
    if (!writeProcFile("/proc/self/uid_map", "0 " + uid + " 1") ||
        !writeProcFile("/proc/self/gid_map", "0 " + gid + " 1")) {
      return false;
    }
  }
  // Mounts made here must not show in the namespace the suite runs in.
  return mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Tried in a child, since a process that gives up root this way cannot take it back.
bool canRunUnprivileged(const std::string& directory) {
  if (geteuid() != 0) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    bool dropped =
        setgroups(0, nullptr) == 0 && setgid(kUnprivilegedId) == 0 && setuid(kUnprivilegedId) == 0;
    // chdir comes after the change of user here, so a directory below a parent closed to others,
    // such as one with mode 0700, gives false.
    _exit(dropped && chdir(directory.c_str()) == 0 ? 0 : 1);
  }
  int status = waitFor(pid);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kelvoma::command::testing
