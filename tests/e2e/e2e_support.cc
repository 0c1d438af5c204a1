#include "e2e_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kelvoma::e2e {
namespace {

// Whether the working directory of a process is `directory` or below it
// (also once the directory is removed).
bool worksIn(long pid, const std::string& directory) {
  const std::string link = "/proc/" + std::to_string(pid) + "/cwd";
  char target[4096];
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
  if (length <= 0) return false;
  std::string cwd(target, static_cast<std::size_t>(length));
  if (cwd.ends_with(" (deleted)")) cwd.resize(cwd.size() - 10);
  return cwd == directory || cwd.starts_with(directory + "/");
}

// Ends every process still working in `directory`, each by its id, and waits
// until it is gone: a program that left the terminal session of its test (as
// wine's programs do) is not ended with that session.
void endProcessesIn(const std::string& directory) {
  for (int round = 0; round < 100; ++round) {  // a bound against a process that keeps forking
    std::vector<int> dying;
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) return;
    while (const dirent* entry = ::readdir(processes)) {
      char* end = nullptr;
      const long pid = std::strtol(entry->d_name, &end, 10);
      if (pid <= 0 || *end != '\0' || pid == ::getpid() || !worksIn(pid, directory)) continue;
      // Through a pidfd, looked at again once held, so that the signal cannot
      // reach a process that took over the number in between.
      const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
      if (fd < 0) continue;
      if (worksIn(pid, directory) && ::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0) == 0)
        dying.push_back(fd);
      else
        ::close(fd);
    }
    ::closedir(processes);
    if (dying.empty()) return;
    for (int fd : dying) {
      pollfd ended{fd, POLLIN, 0};
      ::poll(&ended, 1, static_cast<int>(kDefaultTimeout.count()));
      ::close(fd);
    }
  }
}

}  // namespace

Scratch::Scratch() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/kelvoma-e2e-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

Scratch::~Scratch() {
  std::error_code ignored;
  const std::filesystem::path real = std::filesystem::canonical(path_, ignored);
  endProcessesIn(real.empty() ? path_ : real.string());
  // What a failed test left (a program's own notes on standard error among
  // it) stays for a look.
  if (testing::Test::HasFailure()) {
    std::fprintf(stderr, "The scratch directory of the failed test is kept: %s\n", path_.c_str());
    return;
  }
  std::filesystem::remove_all(path_, ignored);
}

void Scratch::write(const std::string& name, const std::string& bytes, bool executable) const {
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  if (executable) ::chmod(file(name).c_str(), 0755);
}

bool Scratch::exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

std::string Scratch::recorder() const {
  // The redirection creates args even when no argument is given, so its absence shows that the
  // recorder did not run.
  write("recorder.sh",
        "#!/bin/sh\nfor a; do printf '%s\\n' \"$a\"; done > '" + file("args") + "'\n", true);
  return file("recorder.sh");
}

SlowList::SlowList(const Scratch& scratch) {
  const std::string path = scratch.file("kelvoma.cfg");
  if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
  // On Linux, O_RDWR opens a FIFO without waiting for a reader, so the list can be set up before
  // kelvoma starts.
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("cannot open the FIFO");
}

void SlowList::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(fd_, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) throw std::runtime_error("cannot write to the FIFO");
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

// Gives -1 when the count cannot be had, also after close(); drained() then runs into its timeout
// instead of reporting success.
int SlowList::pending() const {
  int count = 0;
  return ::ioctl(fd_, FIONREAD, &count) == 0 ? count : -1;
}

bool SlowList::drained(std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (pending() != 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void SlowList::close() {
  if (fd_ >= 0) ::close(fd_);
  // The destructor closes again, and -1 makes that second call do nothing.
  fd_ = -1;
}

Options kelvomaOptions(const Scratch& scratch, std::vector<std::string> env) {
  Options options({KELVOMA_BIN});
  options.workingDirectory = scratch.path();
  options.fakeTime = kNoon;
  options.env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
  options.env.insert(options.env.end(), env.begin(), env.end());
  bool comspec = false;
  for (const std::string& entry : env) comspec = comspec || entry.starts_with("COMSPEC=");
  // A COMSPEC inherited from the caller's environment would otherwise replace the bundled
  // interpreter.
  if (!comspec) options.unsetEnv = {"COMSPEC"};
  return options;
}

}  // namespace kelvoma::e2e
