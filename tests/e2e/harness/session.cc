// The pseudo-terminal session: process start, the reader thread, and the screen read back
// through libvterm.
#include "harness/session.h"

#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Not every C library declares it in <unistd.h>.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace kelvoma::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// How long the reader waits for its drain marker after the program ended.
constexpr std::chrono::milliseconds kDrainWait{5000};

// The default argument is evaluated at the call, so the message describes errno as it stands
// there. A caller that has to clean up first can pass a saved value, as Session::start does after
// a failed fork.
std::runtime_error systemError(const std::string& what, int error = errno) {
  return std::runtime_error(what + ": " + std::strerror(error));
}

// Resets the caller's variable to -1, so closing the same descriptor twice does nothing the second
// time and cannot hit a descriptor that has since been given the same number.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// An entry without '=' comes back whole, because substr takes npos as "to the end".
std::string nameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

const std::string* findEntry(const std::vector<std::string>& env, const std::string& name) {
  for (const auto& entry : env) {
    // With equal names, a longer entry proves that a '=' follows the name, so valueOf can skip
    // name.size() + 1 characters. The pointer goes into env and is void once the vector changes.
    if (nameOf(entry) == name && entry.size() > name.size()) return &entry;
  }
  return nullptr;
}

// An unset variable and one set to nothing both give an empty string; the callers treat the two
// alike.
std::string valueOf(const std::vector<std::string>& env, const std::string& name) {
  const std::string* entry = findEntry(env, name);
  return entry ? entry->substr(name.size() + 1) : std::string();
}

void unsetEntry(std::vector<std::string>& env, const std::string& name) {
  std::erase_if(env, [&](const std::string& entry) { return nameOf(entry) == name; });
}

// Drops every earlier entry of that name before it appends, so the child never sees duplicates of
// which a program might take either one.
void setEntry(std::vector<std::string>& env, const std::string& name, const std::string& value) {
  unsetEntry(env, name);
  env.push_back(name + "=" + value);
}

std::string findLibfaketime() {
  std::vector<std::string> candidates = {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"};
  glob_t found{};
  if (::glob("/usr/lib/*/faketime/libfaketime.so.1", 0, nullptr, &found) == 0) {
    // A path found here may repeat the first candidate; that only costs a second access check.
    for (size_t i = 0; i < found.gl_pathc; ++i) candidates.push_back(found.gl_pathv[i]);
  }
  ::globfree(&found);
  for (const char* dir :
       {"/usr/lib/faketime", "/usr/lib64/faketime", "/usr/local/lib/faketime", "/usr/local/lib"}) {
    candidates.push_back(std::string(dir) + "/libfaketime.so.1");
  }
  for (const auto& path : candidates) {
    if (::access(path.c_str(), R_OK) == 0) return path;
  }
  throw std::runtime_error(
      "libfaketime.so.1 not found (Debian package libfaketime) but the test asks for a fake "
      "clock");
}

// The order of the steps decides who wins: inherited entries, then the harness's settings, then
// the test's own entries, then its removals. The fake clock's preload comes last, so a test cannot
// drop it through unsetEnv.
std::vector<std::string> childEnvironment(const Options& options) {
  std::vector<std::string> env;
  if (options.inheritEnv) {
    for (char** entry = environ; *entry; ++entry) env.emplace_back(*entry);
  }
  // The size comes from the terminal, never from the test's own shell.
  unsetEntry(env, "LINES");
  unsetEntry(env, "COLUMNS");
  setEntry(env, "TERM", "xterm-256color");
  const bool fake = !options.fakeTime.empty();
  if (fake) {
    setEntry(env, "TZ", "UTC");
    setEntry(env, "FAKETIME", options.fakeTime);
    // Keeps the monotonic clock real, so that only the time of day is faked and not the intervals
    // a program measures on that clock.
    setEntry(env, "FAKETIME_DONT_FAKE_MONOTONIC", "1");
  }
  for (const auto& entry : options.env) {
    // Splits at the first '=', so "A=b=c" sets A to "b=c". An entry such as "=x" or "A" is
    // refused.
    const size_t eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) {
      throw std::invalid_argument("environment entry is not NAME=value: " + entry);
    }
    setEntry(env, entry.substr(0, eq), entry.substr(eq + 1));
  }
  for (const auto& name : options.unsetEnv) unsetEntry(env, name);
  if (fake) {
    // libfaketime comes before the sanitizer runtime in the load order; ASan must accept it.
    std::string preload = findLibfaketime();
    // Keeps a preload that is already set, behind libfaketime: with "a.so" there, the value
    // becomes "<libfaketime path>:a.so".
    if (const std::string old = valueOf(env, "LD_PRELOAD"); !old.empty()) preload += ":" + old;
    setEntry(env, "LD_PRELOAD", preload);
    std::string asan = valueOf(env, "ASAN_OPTIONS");
    // A test that sets this option itself keeps its choice. Otherwise it is joined to the others
    // with a colon: "detect_leaks=0" becomes "detect_leaks=0:verify_asan_link_order=0".
    if (asan.find("verify_asan_link_order") == std::string::npos) {
      asan += std::string(asan.empty() ? "" : ":") + "verify_asan_link_order=0";
    }
    setEntry(env, "ASAN_OPTIONS", asan);
  }
  return env;
}

// Searches the PATH the child will have, not the one of the test process, and does so before the
// fork, because the child may make only async-signal-safe calls.
std::string programPath(const std::string& name, const std::vector<std::string>& env) {
  // A name with a slash skips the search. The child changes directory before execve, so a relative
  // one is resolved from the test's working directory.
  if (name.find('/') != std::string::npos) return name;
  std::string path = valueOf(env, "PATH");
  if (path.empty()) path = "/usr/bin:/bin";
  std::istringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;  // execve reports it missing
}

// Cooked mode with echo, the way an interactive shell leaves the terminal.
termios cookedSettings(termios t) {
  // The flag words are assigned whole rather than adjusted, so the result does not depend on the
  // defaults of the machine's pseudo-terminals.
  t.c_iflag = BRKINT | ICRNL | IXON | IMAXBEL | IUTF8;
  t.c_oflag = OPOST | ONLCR;
  // Must come before the speed calls at the end: on Linux the speed is also kept in bits of
  // c_cflag, and this assignment would wipe it.
  t.c_cflag = CREAD | CS8 | HUPCL;
  t.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
  // On Linux a zero control character means "disabled", so each one not set below is off.
  std::memset(t.c_cc, 0, sizeof t.c_cc);
  t.c_cc[VINTR] = 0x03;
  t.c_cc[VQUIT] = 0x1c;
  t.c_cc[VERASE] = 0x7f;
  t.c_cc[VKILL] = 0x15;
  t.c_cc[VEOF] = 0x04;
  t.c_cc[VSTART] = 0x11;
  t.c_cc[VSTOP] = 0x13;
  t.c_cc[VSUSP] = 0x1a;
  t.c_cc[VREPRINT] = 0x12;
  t.c_cc[VDISCARD] = 0x0f;
  t.c_cc[VWERASE] = 0x17;
  t.c_cc[VLNEXT] = 0x16;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, B38400);
  ::cfsetospeed(&t, B38400);
  return t;
}

int openFile(const std::string& path, int flags) {
  // O_CLOEXEC covers only this descriptor. The copy that dup2 makes in the child does not inherit
  // the flag and stays open across execve. The mode counts only when flags has O_CREAT.
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) throw systemError("cannot open " + path);
  return fd;
}

// Closes first to last, both included. Where the system call is absent or fails, it closes one by
// one and stops at 4096, since last may be the largest int.
void closeFrom(int first, int last) {
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, first, last, 0) == 0) return;
#endif
  for (int fd = first; fd <= last && fd < 4096; ++fd) ::close(fd);
}

// libfaketime keeps a shared clock state in /dev/shm, named after the pid of
// the first process that loads it, and removes it only when that process
// exits normally. A program killed by a signal (or one that execs) leaves it
// behind, and a later program that gets the same pid then fails at its start
// ("ft_shm_create(), shm_open failed: File exists"). The harness removes the
// state of the program's pid before the start (whoever left it) and after the
// end (before the pid is reaped and can be given out again).
// Async-signal-safe: it also runs in the forked child.
void removeClockState(pid_t pid) {
  // Digits are collected lowest first and copied out backwards: 1234 is stored as 4, 3, 2, 1. The
  // count == 0 test gives a zero one digit. It is done by hand because snprintf is not
  // async-signal-safe.
  char digits[24];
  int count = 0;
  for (auto n = static_cast<unsigned long>(pid); count == 0 || n > 0; n /= 10)
    digits[count++] = static_cast<char>('0' + n % 10);
  for (const char* prefix : {"/dev/shm/faketime_shm_", "/dev/shm/sem.faketime_sem_"}) {
    // Room enough: the longer prefix has 26 characters, an unsigned long has at most 20 digits,
    // and one byte ends the string.
    char path[64];
    size_t length = 0;
    while (prefix[length] != '\0') {
      path[length] = prefix[length];
      ++length;
    }
    for (int i = count - 1; i >= 0; --i) path[length++] = digits[i];
    path[length] = '\0';
    ::unlink(path);
  }
}

// The same state left by processes that are gone: a program the test runs
// through the faketime wrapper, or any other one under libfaketime (of this
// test run or of another on the machine), that was killed. The wrapper of a
// later program that gets the same pid fails ("sem_open: File exists"), and
// the program with it. The state of a process that still runs is its own.
void removeStaleClockStates() {
  DIR* shared = ::opendir("/dev/shm");
  if (shared == nullptr) return;
  while (const dirent* entry = ::readdir(shared)) {
    const std::string name = entry->d_name;
    // Offset of the pid within the name; zero means that no prefix matched. For
    // "sem.faketime_sem_812" it is 17, and the number read from there is 812.
    std::size_t digits = 0;
    for (const char* prefix : {"faketime_shm_", "sem.faketime_sem_"})
      if (name.starts_with(prefix)) digits = std::strlen(prefix);
    if (digits == 0 || digits == name.size()) continue;
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + digits, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    // Signal 0 only asks whether the process exists. ESRCH alone proves that it is gone; a refusal
    // such as EPERM means that it lives under another user, so its state stays.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(::dirfd(shared), name.c_str(), 0);
  }
  ::closedir(shared);
}

// The state letter and the session of a process, from /proc/<pid>/stat.
bool readStat(pid_t pid, char& state, pid_t& session) {
  char path[40];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char stat[1024];
  const ssize_t length = ::read(fd, stat, sizeof stat - 1);
  ::close(fd);
  if (length <= 0) return false;
  stat[length] = '\0';
  // For "812 (a) b) S 1 812 812" the last ')' is the one after b, and the fields behind it are
  // state S, parent 1, group 812 and session 812. Searching from the front would stop inside the
  // name.
  const char* end = std::strrchr(stat, ')');  // the command name may hold anything
  int parent = 0, group = 0, in = 0;
  if (end == nullptr || std::sscanf(end + 1, " %c %d %d %d", &state, &parent, &group, &in) != 4)
    return false;
  session = in;
  return true;
}

// Kills what is left in the program's session, except its leader, which the caller still has to
// reap. As long as the leader is unreaped its number cannot be given out again, so the session
// number cannot come to mean a stranger's session.
void endSession(pid_t session) {
  // One pass over /proc is not enough, since a process may fork after the directory was read past
  // its child's place. The scan is repeated until a round finds nothing to kill.
  for (int round = 0; round < 100; ++round) {  // a bound against a process that keeps forking
    std::vector<int> dying;
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) return;
    while (const dirent* entry = ::readdir(processes)) {
      char* end = nullptr;
      const long number = std::strtol(entry->d_name, &end, 10);
      if (number <= 0 || *end != '\0') continue;
      const auto pid = static_cast<pid_t>(number);
      char state = 0;
      pid_t in = 0;
      // Zombies are skipped: they are already dead and only wait for their parent, and counting
      // them would keep the rounds going for nothing.
      if (pid == session || !readStat(pid, state, in) || in != session || state == 'Z') continue;
#ifdef SYS_pidfd_open
      // Through a pidfd, looked at again once held, so that the signal cannot
      // reach a process that took over the number in between.
      const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
      if (fd >= 0) {
        if (readStat(pid, state, in) && in == session && state != 'Z' &&
            ::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0) == 0) {
          dying.push_back(fd);
        } else {
          ::close(fd);
        }
        continue;
      }
#endif
      ::kill(pid, SIGKILL);
      // Stands for a process killed by number, which cannot be waited for; the loop below sleeps a
      // millisecond for it instead.
      dying.push_back(-1);
    }
    ::closedir(processes);
    if (dying.empty()) return;
    for (int fd : dying) {
      if (fd < 0) {
        ::usleep(1000);
        continue;
      }
      // A pidfd becomes readable when its process ends, so the next round does not meet the same
      // process still dying. The wait is bounded by kDefaultTimeout.
      pollfd ended{fd, POLLIN, 0};
      ::poll(&ended, 1, static_cast<int>(kDefaultTimeout.count()));
      ::close(fd);
    }
  }
}

// The status waitExit gives, from what waitid reported.
int statusOf(const siginfo_t& info) {
  // Follows the shell's convention: exit(3) gives 3, and death by SIGKILL, signal 9, gives 137.
  return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

// Runs in the forked child: only async-signal-safe calls until execve.
[[noreturn]] void runChild(const char* slavePath, int inFd, int outFd, int errFd,
                           const char* directory, const char* path, char* const argv[],
                           char* const envp[], int reportFd, bool fakeClock) {
  // Sends the stage and errno to the parent, which is blocked on the other end of the pipe. _exit
  // rather than exit, so that the exit handlers and stdio buffers copied from the test process do
  // not run a second time.
  auto fail = [&](int what) {
    int report[2] = {what, errno};
    [[maybe_unused]] ssize_t n = ::write(reportFd, report, sizeof report);
    ::_exit(127);
  };
  struct sigaction dflt {};
  dflt.sa_handler = SIG_DFL;
  // Ignored signals stay ignored across execve, so a setting of the test process would reach the
  // program. The calls for SIGKILL and SIGSTOP fail, which does no harm.
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dflt, nullptr);
  sigset_t none;
  // The signal mask is inherited across execve too, so it is emptied as well.
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  // A new session comes first: only a session leader without a terminal can take one with
  // TIOCSCTTY. It also makes the session and process group numbers equal to the pid, which
  // endSession and the destructor's kill of -pid_ rely on.
  if (::setsid() < 0) fail(1);
  int tty = ::open(slavePath, O_RDWR);
  if (tty < 0) fail(2);
  if (::ioctl(tty, TIOCSCTTY, 0) < 0) fail(3);
  // A redirection replaces the terminal for that one descriptor; the program keeps the terminal as
  // its controlling one and can still reach it through /dev/tty.
  if (::dup2(inFd >= 0 ? inFd : tty, 0) < 0) fail(4);
  if (::dup2(outFd >= 0 ? outFd : tty, 1) < 0) fail(4);
  if (::dup2(errFd >= 0 ? errFd : tty, 2) < 0) fail(4);
  if (tty > 2) ::close(tty);
  if (directory[0] && ::chdir(directory) < 0) fail(5);
  // Closes everything from 3 up except the report pipe, which must stay open so that a failed
  // execve can still be told. It is close-on-exec and vanishes when execve succeeds.
  if (reportFd > 3) closeFrom(3, reportFd - 1);
  closeFrom(reportFd + 1, ~0U >> 1);
  // Done here because the child knows its own pid before the program runs, and execve keeps that
  // pid.
  if (fakeClock) removeClockState(::getpid());
  ::execve(path, argv, envp);
  fail(6);
  ::_exit(127);
}

// The numbers are those given to fail in runChild; the two lists must be changed together. The
// text completes "cannot ..." in Session::start.
const char* childStage(int stage) {
  switch (stage) {
    case 1:
      return "setsid";
    case 2:
      return "open the terminal";
    case 3:
      return "take the terminal as controlling terminal";
    case 4:
      return "set up standard descriptors";
    case 5:
      return "change directory";
    default:
      return "execute";
  }
}

// Takes one code point. U+20AC goes through the third branch: 0xe0 | 2, 0x80 | 0x02, 0x80 | 0x2c,
// which is the bytes e2 82 ac.
void appendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

Color toColor(const VTermColor& c, bool foreground) {
  // The default test must come first: a default colour also carries an ordinary indexed or RGB
  // value and would otherwise be reported as that.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return {};
  if (VTERM_COLOR_IS_INDEXED(&c)) return Color::Indexed(c.indexed.idx);
  return {Color::Kind::kRgb, 0, c.rgb.red, c.rgb.green, c.rgb.blue};
}

std::string millis(std::chrono::milliseconds timeout) {
  return std::to_string(timeout.count()) + " ms";
}

}  // namespace

// The emulator behind the screen, and what its callbacks report.
struct Session::Emulator {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
  bool cursorVisible = true;
  bool altScreen = false;

  // The session is the target of the answers, so it must outlive the emulator. Both objects are
  // handed to libvterm by address, which is why copying is deleted.
  Emulator(int rows, int columns, Session* session) {
    vt = vterm_new(rows, columns);
    if (!vt) throw std::runtime_error("vterm_new failed");
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, &Emulator::answer, session);
    screen = vterm_obtain_screen(vt);
    state = vterm_obtain_state(vt);
    // Static because libvterm keeps the pointer and not a copy of the table.
    static const VTermScreenCallbacks callbacks = {
        .damage = nullptr,
        .moverect = nullptr,
        .movecursor = nullptr,
        .settermprop = &Emulator::setTermProp,
        .bell = nullptr,
        .resize = nullptr,
        .sb_pushline = nullptr,
        .sb_popline = nullptr,
    };
    vterm_screen_set_callbacks(screen, &callbacks, this);
    // Without this the screen layer has no second buffer for programs that switch to the alternate
    // screen.
    vterm_screen_enable_altscreen(screen, 1);
    // The reset comes after the callbacks are in place, so the properties it reports already reach
    // setTermProp.
    vterm_screen_reset(screen, 1);
  }
  // The screen and the state belong to vt and are freed with it.
  ~Emulator() { vterm_free(vt); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // The terminal's answers (cursor position report, device attributes) go back as input.
  static void answer(const char* bytes, size_t length, void* user) {
    // Runs inside vterm_input_write, so while the session is live it is called from feed with
    // mutex_ held and needs no lock of its own. The reader writes the bytes out in its next
    // flushInput.
    static_cast<Session*>(user)->pendingInput_.append(bytes, length);
  }
  static int setTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<Emulator*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = value->boolean;
    if (prop == VTERM_PROP_ALTSCREEN) self->altScreen = value->boolean;
    return 1;
  }
};

std::ostream& operator<<(std::ostream& out, const Color& color) {
  switch (color.kind) {
    case Color::Kind::kDefault:
      return out << "default";
    case Color::Kind::kIndexed:
      return out << "index " << color.index;
    case Color::Kind::kRgb:
      return out << "rgb(" << color.red << "," << color.green << "," << color.blue << ")";
  }
  return out;
}

bool Pen::isDefault() const {
  return fg.isDefault() && bg.isDefault() && !bold && !blink && !underline && !reverse && !italic;
}

std::ostream& operator<<(std::ostream& out, const Pen& pen) {
  out << "fg " << pen.fg << ", bg " << pen.bg;
  if (pen.bold) out << ", bold";
  if (pen.blink) out << ", blink";
  if (pen.underline) out << ", underline";
  if (pen.reverse) out << ", reverse";
  if (pen.italic) out << ", italic";
  return out;
}

Session::Session() = default;

Session::~Session() {
  {
    // Setting stopping_ and sending the signals under the lock keeps the reader from recording an
    // exit in between. The group is signalled first, then the leader, in case it has moved to
    // another group.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    if (pid_ > 0 && !status_) {
      ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);
    }
  }
  // The reader may sleep in poll without a timeout and would not see stopping_ otherwise. It must
  // be joined before the descriptors it polls are closed below.
  wakeReader();
  if (reader_.joinable()) reader_.join();
  if (pid_ > 0) {
    // The program has ended (or is dying of the SIGKILL); it stays unreaped
    // until what it left in its session is gone.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
    }
    endSession(pid_);
    if (fakeClock_) removeClockState(pid_);
    // Reaping comes last: from here on the kernel may give the pid to another process, so nothing
    // after this uses the number.
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  closeFd(master_);
  closeFd(slave_);
  closeFd(wakeRead_);
  closeFd(wakeWrite_);
  closeFd(pidfd_);
}

void Session::start(const Options& options) {
  if (started_) throw std::logic_error("Session::start called twice");
  // Set before the checks, so a start that throws also uses up the session; a second try needs a
  // new Session.
  started_ = true;
  if (options.argv.empty()) throw std::invalid_argument("Options::argv is empty");
  if (options.rows < 1 || options.columns < 1) throw std::invalid_argument("bad terminal size");
  rows_ = options.rows;
  columns_ = options.columns;
  fakeClock_ = !options.fakeTime.empty();
  removeStaleClockStates();  // also for a faketime the program runs itself

  const std::vector<std::string> env = childEnvironment(options);
  const std::string path = programPath(options.argv[0], env);
  std::vector<char*> argv, envp;
  // The arrays only point into options.argv and env, so both must stay unchanged until the child
  // has called execve.
  for (const auto& arg : options.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) throw systemError("posix_openpt");
  char slavePath[128];
  if (::grantpt(master_) < 0 || ::unlockpt(master_) < 0 ||
      ::ptsname_r(master_, slavePath, sizeof slavePath) != 0) {
    throw systemError("cannot set up the pseudo-terminal");
  }
  // O_NOCTTY: the test process must not take the terminal as its own.
  slave_ = ::open(slavePath, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (slave_ < 0) throw systemError(std::string("cannot open ") + slavePath);
  termios settings{};
  if (::tcgetattr(slave_, &settings) < 0) throw systemError("tcgetattr");
  settings = cookedSettings(settings);
  if (::tcsetattr(slave_, TCSANOW, &settings) < 0) throw systemError("tcsetattr");
  ::tcgetattr(slave_, &initialSettings_);
  // The size is set before the fork, so the program's first query already gives the right one.
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  if (::ioctl(master_, TIOCSWINSZ, &size) < 0) throw systemError("TIOCSWINSZ");
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) < 0) throw systemError("pipe2");
  wakeRead_ = wake[0];
  wakeWrite_ = wake[1];

  int inFd = -1, outFd = -1, errFd = -1;
  auto closeRedirections = [&] {
    closeFd(inFd);
    closeFd(outFd);
    closeFd(errFd);
  };
  try {
    if (!options.stdinPath.empty()) inFd = openFile(options.stdinPath, O_RDONLY);
    if (!options.stdoutPath.empty()) {
      outFd = openFile(options.stdoutPath, O_WRONLY | O_CREAT | O_TRUNC);
    }
    if (!options.stderrPath.empty()) {
      errFd = openFile(options.stderrPath, O_WRONLY | O_CREAT | O_TRUNC);
    }
  } catch (...) {
    closeRedirections();
    throw;
  }
  emulator_ = std::make_unique<Emulator>(rows_, columns_, this);

  // This pipe tells a started program from a failed one. The write end closes by itself when
  // execve succeeds, so the parent reads end of file; a failure arrives as two ints.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) < 0) {
    closeRedirections();
    throw systemError("pipe2");
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    // Saved first, because the closes below may change errno.
    const int error = errno;
    closeRedirections();
    closeFd(report[0]);
    closeFd(report[1]);
    throw systemError("fork", error);
  }
  if (pid == 0) {
    runChild(slavePath, inFd, outFd, errFd, options.workingDirectory.c_str(), path.c_str(),
             argv.data(), envp.data(), report[1], fakeClock_);
  }
  closeRedirections();
  // Must happen before the read: with the parent's own copy of the write end open, end of file
  // would never come.
  closeFd(report[1]);
  int failure[2];
  ssize_t got;
  while ((got = ::read(report[0], failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  closeFd(report[0]);
  // The child has ended with 127 and is reaped here. pid_ is not yet set, so the destructor will
  // not signal or wait for that number.
  if (got > 0) {
    int waitStatus = 0;
    ::waitpid(pid, &waitStatus, 0);
    throw systemError(std::string("cannot ") + childStage(failure[0]) + " " + path +
                          (failure[0] == 5 ? " in " + options.workingDirectory : ""),
                      failure[1]);
  }
  pid_ = pid;
#ifdef SYS_pidfd_open
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));  // -1: polled instead
#endif
  // Started last, because the loop reads pid_, pidfd_, emulator_ and the descriptors as finished
  // values.
  reader_ = std::thread([this] { readerLoop(); });
}

// The one thread that reads the master and notices the end of the program. Each turn builds the
// poll set under the lock, sleeps without it, then reads output, writes waiting input and looks
// for an exit, in that order.
void Session::readerLoop() {
  std::vector<char> buffer(1 << 16);
  bool masterOpen = true;
  for (;;) {
    pollfd fds[3] = {};
    int count = 0, childIndex = -1;
    int timeout = -1;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      fds[count++] = {wakeRead_, POLLIN, 0};
      if (masterOpen) {
        // POLLOUT is asked for only while input is waiting; a terminal that can take input would
        // otherwise wake the loop at once, again and again.
        fds[count++] = {master_, short(POLLIN | (pendingInput_.empty() ? 0 : POLLOUT)), 0};
      }
      // The pidfd is polled only until the exit is recorded, since it stays readable afterwards
      // and would make the loop spin. Without a pidfd the exit is looked for every 10 ms.
      if (!status_) {
        if (pidfd_ >= 0) {
          childIndex = count;
          fds[count++] = {pidfd_, POLLIN, 0};
        } else {
          timeout = 10;
        }
      } else if (!drained_) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(drainDeadline_ - Clock::now());
        // The cast rounds down, so with 0.4 ms left the result would be 0 and poll would return at
        // once until the deadline; the extra millisecond prevents that.
        timeout = static_cast<int>(std::max<long long>(left.count(), 0)) + 1;
      }
    }
    // After EINTR the revents are still zero from the initialisation, so the steps below treat it
    // as an ordinary turn without events.
    if (::poll(fds, count, timeout) < 0 && errno != EINTR) return;
    if (fds[0].revents) {
      char sink[64];
      while (::read(wakeRead_, sink, sizeof sink) > 0) {
      }
    }
    // masterOpen is tested first because fds[1] is the master only then; otherwise that slot may
    // hold the pidfd.
    if (masterOpen && fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      for (;;) {
        ssize_t n = ::read(master_, buffer.data(), buffer.size());
        if (n > 0) {
          handleOutput(buffer.data(), static_cast<size_t>(n));
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN only means that the master is empty for now. End of file or another error takes
        // it out of the poll set for good, as it would be reported on each turn.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) masterOpen = false;
        break;
      }
    }
    // Reading output may have queued answers from the emulator; they go out now instead of after
    // the next wake.
    flushInput();
    std::lock_guard lock(mutex_);
    if (!status_ && (childIndex < 0 || fds[childIndex].revents)) {
      siginfo_t info{};
      // Not reaped yet: see ~Session.
      if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid_) {
        noteExit(statusOf(info));
      }
    }
    // The marker did not come in time, or could not be written. What was held back is released as
    // it is, so that waitExit and waitUntil can finish.
    if (status_ && !drained_ && Clock::now() >= drainDeadline_) {
      feed(afterExit_.data(), afterExit_.size());
      afterExit_.clear();
      drained_ = true;
      changed_.notify_all();
    }
  }
}

// Output read after the program ended is held back until the drain marker shows up: the
// marker, written through the harness's own slave descriptor, queues behind everything the
// program wrote, so once it arrives nothing of the program's is still on the way.
void Session::handleOutput(const char* bytes, size_t length) {
  std::lock_guard lock(mutex_);
  if (status_ && !drained_ && !drainMarker_.empty()) {
    afterExit_.append(bytes, length);
    // Searches all that was held back, not just the new bytes, because the marker may arrive split
    // over two reads.
    const size_t at = afterExit_.find(drainMarker_);
    if (at != std::string::npos) {
      feed(afterExit_.data(), at);
      // The marker itself is cut out, so it reaches neither raw_ nor the screen: "ab", marker,
      // "cd" is fed as "ab" and then "cd".
      const size_t rest = at + drainMarker_.size();
      feed(afterExit_.data() + rest, afterExit_.size() - rest);
      afterExit_.clear();
      drained_ = true;
    }
  } else {
    feed(bytes, length);
  }
  changed_.notify_all();
}

// The caller holds mutex_, since this changes raw_ and the emulator and, through the callbacks,
// pendingInput_. Both get the same bytes in the same order, which lets scrollRegionIsWholeScreen
// replay raw_.
void Session::feed(const char* bytes, size_t length) {
  if (length == 0) return;
  raw_.append(bytes, length);
  vterm_input_write(emulator_->vt, bytes, length);
}

// Called with mutex_ held, once per program. Sets status_ while drained_ is still false, so
// waiters are not let through until the last output is on the screen.
void Session::noteExit(int status) {
  status_ = status;
  // An application program command, which a terminal does not display; the pid makes it unlike
  // anything a program is likely to print. It has no newline, so output processing does not alter
  // it.
  drainMarker_ = "\x1b_kelvoma-e2e-drained-" + std::to_string(pid_) + "\x1b\\";
  if (::write(slave_, drainMarker_.data(), drainMarker_.size()) !=
      static_cast<ssize_t>(drainMarker_.size())) {
    drainMarker_.clear();  // output is stopped (^S); fall back to the deadline
  }
  // Without a marker there is nothing to recognise the end by, so a short wait of 5000 / 25 = 200
  // ms has to do.
  drainDeadline_ = Clock::now() + (drainMarker_.empty() ? kDrainWait / 25 : kDrainWait);
  changed_.notify_all();
}

// Called by the reader and by send; the lock keeps their bytes in the order of pendingInput_. The
// master is non-blocking, so the lock is never held for a program that does not read.
void Session::flushInput() {
  std::lock_guard lock(mutex_);
  while (!pendingInput_.empty()) {
    ssize_t n = ::write(master_, pendingInput_.data(), pendingInput_.size());
    if (n > 0) {
      pendingInput_.erase(0, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A full terminal keeps the rest for the reader to send on POLLOUT. After any other error
      // the input is dropped, or the loop would go on asking for POLLOUT without getting anywhere.
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) pendingInput_.clear();
      break;
    }
  }
}

void Session::send(std::string_view bytes) {
  if (pid_ <= 0) throw std::logic_error("Session::send before start");
  {
    std::lock_guard lock(mutex_);
    pendingInput_.append(bytes);
  }
  flushInput();
  // The reader may be asleep in a poll set built before there was input; waking it makes it ask
  // for POLLOUT if flushInput left something over.
  wakeReader();
}

int Session::unreadInput() const {
  std::lock_guard lock(mutex_);
  int queued = 0;
  if (slave_ < 0 || ::ioctl(slave_, FIONREAD, &queued) < 0) queued = 0;
  // Counts both places where input can wait: bytes not yet written to the master, and bytes the
  // terminal holds for the program. An error counts as nothing queued.
  return static_cast<int>(pendingInput_.size()) + queued;
}

void Session::wakeReader() {
  // A full pipe makes the write fail, which does not matter: the bytes already in it wake the
  // reader just as well.
  if (wakeWrite_ < 0) return;
  [[maybe_unused]] ssize_t n = ::write(wakeWrite_, "x", 1);
}

void Session::kill(int signal) {
  std::lock_guard lock(mutex_);
  // The lock and the status_ test keep signals off an ended program. Only the program itself is
  // signalled, not its group.
  if (pid_ > 0 && !status_) ::kill(pid_, signal);
}

int Session::waitExit(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (pid_ <= 0) throw std::logic_error("Session::waitExit before start");
  // Waits for drained_ as well as the status, so a test that reads the screen next finds all the
  // program wrote.
  if (!changed_.wait_for(lock, timeout, [&] { return status_ && drained_; })) {
    ADD_FAILURE() << "the program still runs after " << millis(timeout) << "\n" << dump();
    return kStillRunning;
  }
  return *status_;
}

testing::AssertionResult Session::waitUntil(const std::function<bool()>& done,
                                            std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // done runs with mutex_ held and may itself call the screen readers, which lock again: mutex_
  // has to be recursive. The wait gives up one level of the lock only, so do not call this with it
  // already held.
  std::unique_lock lock(mutex_);
  for (;;) {
    // Tested before the end of the program, so a condition that the last output fulfils still
    // succeeds. It is looked at again only on a notification or at the deadline; one that depends
    // on something else, such as the terminal settings, may be noticed late.
    if (done()) return testing::AssertionSuccess();
    if (status_ && drained_) {
      return failure("the program ended with status " + std::to_string(*status_) +
                     " before the condition held");
    }
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
      if (done()) return testing::AssertionSuccess();
      return failure("the condition did not hold within " + millis(timeout));
    }
  }
}

testing::AssertionResult Session::waitForText(int row, std::string_view text,
                                              std::chrono::milliseconds timeout) {
  auto result =
      waitUntil([&] { return rowUntrimmed(row).find(text) != std::string::npos; }, timeout);
  if (!result) {
    return testing::AssertionFailure()
           << "row " << row << " never showed \"" << text << "\": " << result.message();
  }
  return result;
}

testing::AssertionResult Session::waitForScreenText(std::string_view text,
                                                    std::chrono::milliseconds timeout) {
  auto result = waitUntil([&] { return findRow(text) != 0; }, timeout);
  if (!result) {
    return testing::AssertionFailure()
           << "the screen never showed \"" << text << "\": " << result.message();
  }
  return result;
}

testing::AssertionResult Session::failure(std::string_view what) const {
  return testing::AssertionFailure() << what << "\n" << dump();
}

bool Session::running() const {
  // The answer changes when the reader records the exit, which may be before the last output is on
  // the screen; waitExit waits for both.
  std::lock_guard lock(mutex_);
  return pid_ > 0 && !status_;
}

std::optional<int> Session::exitStatus() const {
  std::lock_guard lock(mutex_);
  return status_;
}

// Rows and columns count from 1, libvterm's from 0.
Cell Session::cell(int row, int col) const {
  if (row < 1 || row > rows_ || col < 1 || col > columns_) {
    throw std::out_of_range("no cell at row " + std::to_string(row) + ", column " +
                            std::to_string(col));
  }
  if (!emulator_) throw std::logic_error("Session screen read before start");
  std::lock_guard lock(mutex_);
  VTermScreenCell c{};
  vterm_screen_get_cell(emulator_->screen, VTermPos{row - 1, col - 1}, &c);
  Cell result;
  if (c.chars[0] == 0) {
    result.text = " ";
  } else if (c.chars[0] != static_cast<uint32_t>(-1)) {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i) {
      appendUtf8(result.text, c.chars[i]);
    }
  }
  result.fg = toColor(c.fg, true);
  result.bg = toColor(c.bg, false);
  result.bold = c.attrs.bold;
  result.blink = c.attrs.blink;
  result.underline = c.attrs.underline != 0;
  result.reverse = c.attrs.reverse;
  return result;
}

std::string Session::rowText(int row, bool trim) const {
  // Held over the whole row, so the reader cannot change the screen between two cells; cell takes
  // it again.
  std::lock_guard lock(mutex_);
  std::string text;
  for (int col = 1; col <= columns_; ++col) text += cell(row, col).text;
  // For a blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole text is erased.
  if (trim) text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string Session::row(int row) const { return rowText(row, true); }

std::string Session::rowUntrimmed(int row) const { return rowText(row, false); }

int Session::findRow(std::string_view text) const {
  std::lock_guard lock(mutex_);
  for (int r = 1; r <= rows_; ++r) {
    if (rowUntrimmed(r).find(text) != std::string::npos) return r;
  }
  // Zero is free to mean "not found" because rows count from 1.
  return 0;
}

Cursor Session::cursor() const {
  if (!emulator_) throw std::logic_error("Session screen read before start");
  std::lock_guard lock(mutex_);
  VTermPos pos{};
  vterm_state_get_cursorpos(emulator_->state, &pos);
  return {pos.row + 1, pos.col + 1, emulator_->cursorVisible};
}

bool Session::altScreen() const {
  std::lock_guard lock(mutex_);
  return emulator_ && emulator_->altScreen;
}

std::string Session::dump() const {
  if (!emulator_) return "(no screen: the program was not started)\n";
  // Keeps the cursor and all rows of one moment together, though cursor and row lock again.
  // waitExit and waitUntil also call this with the lock held.
  std::lock_guard lock(mutex_);
  const Cursor at = cursor();
  std::ostringstream out;
  out << "screen " << rows_ << "x" << columns_ << ", cursor at row " << at.row << ", column "
      << at.col << (at.visible ? "" : " (hidden)") << (emulator_->altScreen ? ", alt screen" : "")
      << ":\n";
  for (int r = 1; r <= rows_; ++r) {
    out << (r < 10 ? " " : "") << r << " |" << row(r) << "\n";
  }
  return out.str();
}

std::string Session::rawOutput() const {
  std::lock_guard lock(mutex_);
  return raw_;
}

termios Session::terminalSettings() const {
  if (slave_ < 0) throw std::logic_error("Session::terminalSettings before start");
  termios settings{};
  // Settings belong to the terminal and not to a descriptor, so the harness's own end shows what
  // the program has set.
  if (::tcgetattr(slave_, &settings) < 0) throw systemError("tcgetattr");
  return settings;
}

// Unlike unreadInput, leaves out what still waits in pendingInput_ and throws when the count
// cannot be read.
int Session::queuedInput() const {
  if (slave_ < 0) throw std::logic_error("Session::queuedInput before start");
  int count = 0;
  if (::ioctl(slave_, FIONREAD, &count) < 0) throw systemError("FIONREAD");
  return count;
}

// libvterm keeps the scroll region to itself. Replays the output into a fresh emulator and
// puts it to the test: a line feed on the bottom row scrolls exactly the region in force, and
// nothing at all when the region ends above that row.
bool Session::scrollRegionIsWholeScreen() const {
  // A copy taken under the lock; the replay then works on its own emulator and leaves the live
  // screen alone.
  const std::string output = rawOutput();
  VTerm* vt = vterm_new(rows_, columns_);
  vterm_set_utf8(vt, 1);
  // Queries in the replayed output were answered when they first came, so the answers are thrown
  // away here.
  vterm_output_set_callback(
      vt, [](const char*, size_t, void*) {}, nullptr);
  struct Probe {
    bool scrolled = false;
    VTermRect rect{};
  } probe;
  VTermStateCallbacks callbacks{};
  callbacks.scrollrect = [](VTermRect rect, int, int, void* user) {
    auto* p = static_cast<Probe*>(user);
    p->scrolled = true;
    p->rect = rect;
    return 1;
  };
  VTermState* state = vterm_obtain_state(vt);
  vterm_state_set_callbacks(state, &callbacks, &probe);
  vterm_state_reset(state, 1);
  vterm_input_write(vt, output.data(), output.size());
  // Replayed output may have scrolled on its own; only the line feed below must count.
  probe.scrolled = false;
  // CAN ends a sequence cut short; origin mode off makes the move absolute.
  const std::string test = "\x18\x1b[?6l\x1b[" + std::to_string(rows_) + ";1H\n";
  vterm_input_write(vt, test.data(), test.size());
  vterm_free(vt);
  // The end values are exclusive, so a whole screen of 24 rows is 0 to 24. A region of rows 5 to
  // 24 would give start_row 4, and one of rows 1 to 10 would not scroll at all.
  return probe.scrolled && probe.rect.start_row == 0 && probe.rect.end_row == rows_ &&
         probe.rect.start_col == 0 && probe.rect.end_col == columns_;
}

// Reads the attributes the next character would be drawn with, not those of a cell on the screen.
Pen Session::pen() const {
  if (!emulator_) throw std::logic_error("Session::pen before start");
  std::lock_guard lock(mutex_);
  auto get = [&](VTermAttr attr) {
    VTermValue value{};
    vterm_state_get_penattr(emulator_->state, attr, &value);
    return value;
  };
  Pen pen;
  pen.fg = toColor(get(VTERM_ATTR_FOREGROUND).color, true);
  pen.bg = toColor(get(VTERM_ATTR_BACKGROUND).color, false);
  pen.bold = get(VTERM_ATTR_BOLD).boolean;
  pen.blink = get(VTERM_ATTR_BLINK).boolean;
  // The underline attribute is a number that names a style, and any style but zero counts as
  // underlined.
  pen.underline = get(VTERM_ATTR_UNDERLINE).number != 0;
  pen.reverse = get(VTERM_ATTR_REVERSE).boolean;
  pen.italic = get(VTERM_ATTR_ITALIC).boolean;
  return pen;
}

std::string escapeBytes(std::string_view bytes) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  // unsigned char matters: bytes from 0x80 up pass the c >= 0x20 test and stay as they are, so
  // UTF-8 text remains readable.
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      out += "\\e";
    } else if (c == '\\') {
      // Doubled, so that a backslash in the output cannot be taken for one of the escapes made
      // here.
      out += "\\\\";
    } else if (c == '\n' || (c >= 0x20 && c != 0x7f)) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      // Two digits, high half first: the bell, 7, becomes \x07.
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  // For an empty file this sets the fail bit on content, which is not checked; the result is then
  // an empty string.
  content << in.rdbuf();
  return content.str();
}

}  // namespace kelvoma::e2e
