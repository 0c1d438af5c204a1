// The print echo through a real print spooler: the test starts a CUPS
// scheduler of its own (its configuration, socket, spool, cache and logs in a
// scratch directory; the system's CUPS is never touched) with one raw queue,
// whose backend writes every job into the scratch directory. `lp` reaches it
// through CUPS_SERVER. The job must hold what the screen showed. Where lp
// fails, a stand-in lp on PATH shows what the user then sees.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "key_wait.h"

namespace kelvoma::e2e {
namespace {

constexpr char kQuit[] = "\x1c";
constexpr char kSuspend[] = "\x1a";

/// Waits until `holds`, looking again every few milliseconds; the deadline
/// only detects a failure.
bool eventually(const std::function<bool()>& holds,
                std::chrono::milliseconds timeout = kDefaultTimeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::string findCupsd() {
  for (const char* path : {"/usr/sbin/cupsd", "/usr/local/sbin/cupsd", "/sbin/cupsd"})
    if (::access(path, X_OK) == 0) return path;
  return "";
}

/// A CUPS scheduler of the test's own, in `root`: one raw queue, `capture`,
/// the default destination, whose jobs land in root/out as job-N.
class PrivateScheduler {
 public:
  explicit PrivateScheduler(std::string root) : root_(std::move(root)) {}
  ~PrivateScheduler() { stop(); }
  PrivateScheduler(const PrivateScheduler&) = delete;
  PrivateScheduler& operator=(const PrivateScheduler&) = delete;

  /// The queue `capture` as the default destination, idle and accepting.
  static constexpr const char* kCaptureQueue =
      "<DefaultPrinter capture>\nDeviceURI capture:OUT\nState Idle\nAccepting Yes\n"
      "Shared No\n</DefaultPrinter>\n";

  /// Writes the configuration, with `printers` (OUT standing for the
  /// directory the jobs land in) as its queues, and starts cupsd in the
  /// foreground; an empty answer when it listens on its socket, else what
  /// went wrong.
  std::string start(const std::string& cupsd, std::string printers = kCaptureQueue) {
    namespace fs = std::filesystem;
    for (const char* dir : {"conf", "bin/backend", "spool/temp", "cache", "state", "log", "out"})
      fs::create_directories(path(dir));
    // The backend runs as root when only root may run it, and as the
    // invoking user when cupsd is not root; either way it writes here.
    ::chmod(root_.c_str(), 0755);
    ::chmod(path("out").c_str(), 0777);
    fs::create_symlink("/usr/lib/cups/daemon", path("bin/daemon"));
    write("bin/backend/capture",
          "#!/bin/sh\n"
          "# Without arguments a backend names the devices it serves.\n"
          "[ $# -eq 0 ] && { echo 'direct capture \"Unknown\" \"capture\"'; exit 0; }\n"
          "dir=${DEVICE_URI#capture:}\n"
          "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"$dir/.job-$1\" &&\n"
          "  mv \"$dir/.job-$1\" \"$dir/job-$1\"\n",
          0700);
    write("conf/cups-files.conf",
          "ServerRoot " + path("conf") + "\nServerBin " + path("bin") +
              "\nDataDir /usr/share/cups\nDocumentRoot /usr/share/cups/"
              "doc-root\nRequestRoot " +
              path("spool") + "\nTempDir " + path("spool/temp") + "\nCacheDir " + path("cache") +
              "\nStateDir " + path("state") + "\nAccessLog " + path("log/access_log") +
              "\nErrorLog " + path("log/error_log") + "\nPageLog " + path("log/page_log") +
              "\nPrintcap " + path("state/printcap") + "\n");
    write("conf/cupsd.conf", "Listen " + socket() +
                                 "\nBrowsing No\nBrowseLocalProtocols none\nWebInterface No\n"
                                 "LogLevel debug\nDefaultAuthType None\n"
                                 "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                                 "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n"
                                 "</Policy>\n");
    if (const std::size_t out = printers.find("OUT"); out != std::string::npos)
      printers.replace(out, 3, path("out"));
    write("conf/printers.conf", printers);
    const std::string conf = path("conf/cupsd.conf");
    const std::string files = path("conf/cups-files.conf");
    const std::string log = path("log/cupsd.out");
    pid_ = ::fork();
    if (pid_ < 0) return std::string("fork: ") + std::strerror(errno);
    if (pid_ == 0) {
      const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) _exit(126);
      ::execl(cupsd.c_str(), cupsd.c_str(), "-f", "-c", conf.c_str(), "-s", files.c_str(),
              static_cast<char*>(nullptr));
      _exit(127);
    }
    bool listening = eventually([&] { return exited() || accepts(); });
    if (listening && !exited()) return "";
    return "cupsd did not start:\n" + logs();
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (!eventually([&] { return exited(); }, std::chrono::seconds(5))) {
      ::kill(pid_, SIGKILL);
      while (!exited()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pid_ = -1;
  }

  std::string socket() const { return path("cups.sock"); }
  std::string path(const std::string& name) const { return root_ + "/" + name; }

  /// The jobs printed so far, in the order the scheduler numbered them.
  std::vector<std::string> jobs() const {
    std::vector<std::string> found;
    for (int number = 1;; ++number) {
      const std::string job = path("out/job-" + std::to_string(number));
      if (!std::filesystem::exists(job)) return found;
      found.push_back(readFile(job));
    }
  }

  /// What cupsd said, for failure messages.
  std::string logs() const {
    std::string text;
    for (const char* name : {"log/cupsd.out", "log/error_log"}) {
      try {
        std::string log = readFile(path(name));
        if (log.size() > 6000) log = "..." + log.substr(log.size() - 6000);
        text += std::string("--- ") + name + "\n" + log;
      } catch (const std::exception&) {
      }
    }
    return text;
  }

 private:
  void write(const std::string& name, const std::string& text, mode_t mode = 0644) const {
    const std::string file = path(name);
    FILE* out = std::fopen(file.c_str(), "w");
    if (out == nullptr) throw std::runtime_error("cannot write " + file);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    ::chmod(file.c_str(), mode);
  }

  bool exited() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    return true;
  }

  bool accepts() const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = socket();
    std::strncpy(address.sun_path, name.c_str(), sizeof address.sun_path - 1);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
  }

  std::string root_;
  pid_t pid_ = -1;
};

/// One run of kelvoma with a list that arrives slowly: one entry is picked,
/// and the destination loop reads on while the keys go in.
struct EchoRun {
  /// Starts kelvoma with the recorder as interpreter and `env` added;
  /// standard error to the file "err" when `errorsToFile`.
  explicit EchoRun(std::vector<std::string> env, bool errorsToFile = false) {
    env.push_back("COMSPEC=" + scratch.recorder());
    env.push_back("HOME=" + scratch.path());  // no lpoptions of the test's user
    Options options = kelvomaOptions(scratch, env);
    if (errorsToFile) options.stderrPath = scratch.file("err");
    options.unsetEnv.insert(options.unsetEnv.end(), {"LPDEST", "PRINTER"});
    options.fakeTime.clear();  // one entry: every time of day picks it
    session.start(options);
  }

  /// Feeds the count and `entry`, switches the print echo on, then feeds the
  /// destination line and ends the list.
  testing::AssertionResult printWithEcho(const std::string& entry, const std::string& destination) {
    list.feed("1\r\n" + entry + "\r\n");
    // Once kelvoma reads the list, its keyboard watch is in place.
    if (!list.drained()) return testing::AssertionFailure() << "kelvoma did not read the list";
    testing::AssertionResult on = switchEchoOn();
    list.feed(destination + "\r\n");
    list.close();
    return on;
  }

  /// The quit key, then the suspend key: once kelvoma pauses, the echo
  /// request (taken first) has been taken too. The suspend key again ends
  /// the pause.
  testing::AssertionResult switchEchoOn() {
    session.send(kQuit);
    session.send(kSuspend);
    // The keys reach kelvoma as signals in the kernel's own time, which
    // under load can be longer than kelvoma takes for hundreds of lines: the
    // bound is a time, with a millisecond between lines.
    const auto deadline = std::chrono::steady_clock::now() + kDefaultTimeout;
    while (!readsKeys()) {
      if (std::chrono::steady_clock::now() > deadline || !session.running())
        return testing::AssertionFailure() << "never paused\n" << session.dump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      list.feed("FILLER\r\n");
      eventually([&] { return list.pending() == 0 || readsKeys(); });
    }
    session.send(kSuspend);
    if (!eventually([&] { return !readsKeys(); }))
      return testing::AssertionFailure() << "the pause did not end\n" << session.dump();
    return testing::AssertionSuccess();
  }

  bool readsKeys() const { return (session.terminalSettings().c_lflag & ICANON) == 0; }

  /// The screen's rows from the first to `last`, each ended by CR LF.
  std::string screenRows(int last) const {
    std::string rows;
    for (int row = 1; row <= last; ++row) rows += session.row(row) + "\r\n";
    return rows;
  }

  Scratch scratch;
  SlowList list{scratch};
  Session session;
};

TEST(PrintE2eTest, TheSpoolerPrintsWhatTheScreenShowed) {
  const std::string cupsd = findCupsd();
  if (cupsd.empty()) GTEST_SKIP() << "cupsd is not installed (Debian cups; make deps installs it)";
  const struct {
    const char* name;
    std::string locale;
    std::string rule;  ///< the double rule as the locale writes it
    std::string e;     ///< byte 130 of the entry (é)
  } cases[] = {
      {"UTF-8: the glyphs as on the screen", "C.UTF-8", "\u2550", "\u00e9"},
      {"ASCII: stand-ins", "C", "=", "?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch spool;
    PrivateScheduler scheduler(spool.path());
    const std::string failure = scheduler.start(cupsd);
    // As root (in CI) the scheduler must start; elsewhere a system that
    // forbids it is said so.
    if (!failure.empty() && ::geteuid() != 0) GTEST_SKIP() << failure;
    ASSERT_EQ(failure, "");

    EchoRun run({"LANG=" + c.locale, "LC_ALL=" + c.locale, "CUPS_SERVER=" + scheduler.socket(),
                 "CUPS_SERVERROOT=" + scheduler.path("conf")});
    ASSERT_TRUE(run.printWithEcho("B\x82.SCR", " DEST"));
    ASSERT_EQ(run.session.waitExit(), 0) << run.session.dump();

    std::string rule;
    for (int i = 0; i < 68; ++i) rule += c.rule;
    const std::string report = "New screen is located in: DEST\r\nIt contains:B" + c.e +
                               ".SCR\r\n" + rule +
                               "\r\nRemember to get our productions from Marbelquintos (+99) 51 "
                               "62 80 17\r\n" +
                               rule + "\r\n";
    EXPECT_EQ(escapeBytes(run.screenRows(5)), escapeBytes(report));
    ASSERT_TRUE(eventually([&] { return !scheduler.jobs().empty(); })) << scheduler.logs();
    const std::vector<std::string> jobs = scheduler.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(escapeBytes(jobs[0]), escapeBytes(report));
  }
}

TEST(PrintE2eTest, ASpoolerThatCannotStartIsADeviceError) {
  Scratch bin;  // no lp in it
  EchoRun run({"PATH=" + bin.path()});
  ASSERT_TRUE(run.printWithEcho("B.SCR", " DEST"));
  ASSERT_TRUE(waitForKeyWait(run.session));
  run.session.send("x");
  EXPECT_EQ(run.session.waitExit(), 57);
  EXPECT_NE(run.session.findRow("Device I/O error"), 0) << run.session.dump();
  // The report stopped at the first byte the printer did not take, and
  // nothing was copied.
  EXPECT_EQ(run.session.row(1), "N");
  EXPECT_FALSE(run.scratch.exists("args"));
}

// A spooler that refuses the job and leaves a program running that holds
// its standard error: kelvoma takes its words up to its own end, does not
// wait for the program left behind, and tells them, visibly, once the
// terminal is put back.
TEST(PrintE2eTest, ASpoolerThatLeavesAProgramBehindHoldsNothingUp) {
  Scratch bin;
  bin.write("lp",
            "#!/bin/sh\ncat >/dev/null\nsleep 120 &\necho $! >'" + bin.file("left") +
                "'\nprintf 'lp: no \\033 way\\n' >&2\nexit 1\n",
            true);
  EchoRun run({"PATH=" + bin.path() + ":/usr/bin:/bin"}, true);
  ASSERT_TRUE(run.printWithEcho("B.SCR", " DEST"));
  ASSERT_TRUE(waitForKeyWait(run.session));
  run.session.send("x");
  EXPECT_EQ(run.session.waitExit(), 57) << run.session.dump();
  EXPECT_EQ(run.scratch.read("err"), "lp: no <ESC> way\n");
  const std::string left = bin.read("left");
  if (!left.empty()) ::kill(std::stoi(left), SIGKILL);
}

// A print job the spooler refuses is no success: with no default
// destination, a queue that takes no jobs, or no scheduler at all, `lp`
// ends with a status other than 0 and the run ends with error 57 at the
// statement that echoed last, after what it did (the copy) stays done, and
// the spooler's own words follow on standard error once the terminal is put
// back. A stopped queue still takes the job, which then waits there: no
// error.
TEST(PrintE2eTest, AJobTheSpoolerRefusesIsADeviceError) {
  const std::string cupsd = findCupsd();
  if (cupsd.empty()) GTEST_SKIP() << "cupsd is not installed (Debian cups; make deps installs it)";
  const struct {
    const char* name;
    const char* printers;  // null: no scheduler at all
    int status;
  } cases[] = {
      {"no default destination", "", 57},
      {"a queue that takes no jobs",
       "<DefaultPrinter capture>\nDeviceURI capture:OUT\nState Idle\nAccepting No\n"
       "Shared No\n</DefaultPrinter>\n",
       57},
      {"no scheduler", nullptr, 57},
      {"a stopped queue",
       "<DefaultPrinter capture>\nDeviceURI capture:OUT\nState Stopped\nAccepting Yes\n"
       "Shared No\n</DefaultPrinter>\n",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch spool;
    PrivateScheduler scheduler(spool.path());
    if (c.printers) {
      const std::string failure = scheduler.start(cupsd, c.printers);
      if (!failure.empty() && ::geteuid() != 0) GTEST_SKIP() << failure;
      ASSERT_EQ(failure, "");
    }
    EchoRun run({"CUPS_SERVER=" + scheduler.socket(), "CUPS_SERVERROOT=" + scheduler.path("conf")},
                true);
    ASSERT_TRUE(run.printWithEcho("B.SCR", " DEST"));
    if (c.status != 0) {
      ASSERT_TRUE(waitForKeyWait(run.session));
      run.session.send("x");
    }
    EXPECT_EQ(run.session.waitExit(), c.status) << run.session.dump();
    const int reported = run.session.findRow("Device I/O error in line No line number");
    EXPECT_EQ(reported != 0, c.status != 0) << run.session.dump();
    // The report came whole before the error, and the copy was made.
    EXPECT_EQ(run.session.row(2), "It contains:B.SCR") << run.session.dump();
    EXPECT_TRUE(run.scratch.exists("args"));
    // The report was on the screen: standard error holds only lp's words.
    const std::string errors = run.scratch.read("err");
    if (c.status != 0) {
      EXPECT_TRUE(errors.starts_with("lp: ")) << errors;
      EXPECT_TRUE(errors.ends_with("\n")) << errors;
    } else {
      EXPECT_EQ(errors, "");
    }
  }
}

}  // namespace
}  // namespace kelvoma::e2e
