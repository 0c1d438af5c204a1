// kelvoma --check on any list and a small tree, against kelvoma-command's own
// run of the command it names for the pick. The input chooses the tree (which
// of a few files, a directory, a read-only file, a FIFO, links exist), the
// time of the pick, and the list: its lines are made of bytes and of the words
// a command is made of (the tree's names in either case, drive letters,
// quotes, joins, switches, blanks), never of a byte that could name a path
// outside the tree (no slash, backslash, dot or colon but in those words).
//   - the check never dies, and changes nothing in the tree;
//   - every verdict it gives on the run at that time is what a run of kelvoma
//     at that time does (the main sequence on the in-memory fakes, its
//     interpreter kelvoma-command run in process on the same tree): a count
//     of 0 and a draw that is no entry end with status 0 and run nothing; the
//     last line picked ends with error 62, a command past 32,767 or 124 bytes
//     with error 5, and nothing is run; otherwise the run has the command the
//     check shows run, and "which kelvoma-command ends with MESSAGE" is that
//     message, status 1 from kelvoma-command and 3 from the run, nothing
//     changed, while "which [reads ... and] replaces / writes NAME" is a copy
//     made (status 0) that changes NAME and nothing else; an error number the
//     check ends with is the run's status.
// The tree lives in a scratch directory on a memory file system where there
// is one (/dev/shm), made once per process and made again only when an input
// asks for another tree or a run changed it. The process first walls itself
// in (sandbox.h): every mount is read-only but the scratch directory's and
// the directories libFuzzer writes to, since a quoted word can name an
// absolute path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "command/interpreter.h"
#include "fuzz_input.h"
#include "picker/copy_command.h"
#include "picker/day_of_runs.h"
#include "picker/list_check.h"
#include "picker/main_sequence.h"
#include "platform/posix/copy_preview.h"
#include "sandbox.h"
#include "support/fake_platform.h"
#include "tree_walk.h"

namespace {

namespace fs = std::filesystem;
using kelvoma::fuzz::check;

std::string scratch;
int startDirectory = -1;  ///< where libFuzzer's relative paths start

/// Back in the start directory when the input is done.
struct BackToStart {
  ~BackToStart() {
    if (fchdir(startDirectory) != 0) std::abort();
  }
};

void writeFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (descriptor < 0) return;
  const bool written =
      write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (close(descriptor) != 0 || !written) std::abort();
  chmod(path.c_str(), mode);
}

/// The tree as a text: every entry's path, mode, size and modification
/// time, and a file's content.
KELVOMA_ORACLE std::string snapshot() {
  std::map<std::string, std::string> entries;
  kelvoma::fuzz::walkTree(
      scratch, "", [&](const std::string& path, const std::string&, const struct stat& status) {
        std::string line = std::to_string(status.st_mode) + " " + std::to_string(status.st_size) +
                           " " + std::to_string(status.st_mtim.tv_nsec);
        if (S_ISREG(status.st_mode)) line += " " + kelvoma::fuzz::wholeFile(path);
        entries[path] = line;
      });
  std::string out;
  for (const auto& [name, line] : entries) out += name + ": " + line + "\n";
  return out;
}

const char* const kWords[] = {
    "A.SCR",
    "a.scr",
    "SUB\\C.SCR",
    "sub\\c.scr",
    "SCREEN.DAT",
    "screen.dat",
    "SUB",
    "SUB\\",
    "RO.DAT",
    "PIPE",
    "LINK.DAT",
    "HARD.DAT",
    "GONE.SCR",
    "NONE\\X",
    "C:A.SCR",
    "C:\\SUB\\C.SCR",
    "Z:A.SCR",
    "\"TWO WORDS.SCR\"",
    "TWO WORDS.SCR",
    "+",
    "/A",
    "/B",
    "/V",
    "/Y",
    "/-Y",
    "/Q",
    " ",
    "\t",
    "\"",
    "DIR",
    "NEW.DAT",
    "\"\"",
    "                    ",
    "SUB\\..\\SUB\\C.SCR",
};

/// The tree's choice byte, -1 when the tree must be made again.
int treeMade = -1;

void makeTree(kelvoma::fuzz::Input& input) {
  const int choice = input.byte();
  if (choice == treeMade) return;
  treeMade = choice;
  std::error_code error;
  fs::remove_all(scratch, error);
  fs::create_directories(scratch + "/SUB");
  writeFile(scratch + "/A.SCR", "screen a");
  if (choice & 1) writeFile(scratch + "/SUB/C.SCR", "screen c");
  if (choice & 2) writeFile(scratch + "/SCREEN.DAT", "old screen");
  if (choice & 4) writeFile(scratch + "/RO.DAT", "read-only", 0444);
  if (choice & 8) mkfifo((scratch + "/PIPE").c_str(), 0644);
  if (choice & 16) symlink("SCREEN.DAT", (scratch + "/LINK.DAT").c_str());
  if ((choice & 32) && (choice & 2))
    link((scratch + "/SCREEN.DAT").c_str(), (scratch + "/HARD.DAT").c_str());
  if (choice & 64) fs::create_directories(scratch + "/DIR");
  if (choice & 128) writeFile(scratch + "/TWO WORDS.SCR", "two words");
}

/// A line of the list from the input: words and safe bytes, up to a line end.
std::string makeLine(kelvoma::fuzz::Input& input) {
  std::string line;
  for (int pieces = input.byte() % 10; pieces > 0 && input.more(); --pieces) {
    const int choice = input.byte();
    if (choice < 200) {
      line += kWords[choice % (sizeof kWords / sizeof kWords[0])];
    } else {
      const char byte = static_cast<char>(input.byte());
      // Never a byte that could reach outside the tree, nor one the reader
      // takes away or ends a line at (NUL, CR, Ctrl-Z), which would change
      // the lines the pick is counted over. An LF stays in its line and so
      // in the command, which both the plan and kelvoma-command refuse.
      if (byte != '/' && byte != '\\' && byte != '.' && byte != ':' && byte != '\r' && byte != 0 &&
          byte != 0x1a)
        line += byte;
    }
  }
  // A CR right after an LF is kept in the line and ends nothing: the line
  // would run on into the next, and the lines split here at CR LF would not
  // be the ones the run reads.
  if (!line.empty() && line.back() == '\n') line += ' ';
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // A memory file system where there is one: making and changing the tree
  // then costs no disk.
  std::string base = "/dev/shm";
  if (access(base.c_str(), W_OK | X_OK) != 0) {
    const char* temporary = std::getenv("TMPDIR");
    base = temporary != nullptr && *temporary != 0 ? temporary : "/tmp";
  }
  // A quoted word may name an absolute path ("/Y" after a quote is a name,
  // not a switch): walled in, the runs write nothing outside the tree.
  kelvoma::fuzz::enterSandbox(*argc, *argv, {base});
  // Named after the process, so that the tree of one that ended abruptly
  // (killed, or a libFuzzer job ended by its parent) is removed by the next.
  const std::string prefix = "kelvoma-fuzz-check-";
  for (const fs::directory_entry& entry : fs::directory_iterator(base)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const std::string pid = name.substr(prefix.size());
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code error;
    if (access(("/proc/" + pid).c_str(), F_OK) != 0) fs::remove_all(entry.path(), error);
  }
  scratch = base + "/" + prefix + std::to_string(getpid());
  std::error_code error;
  fs::remove_all(scratch, error);
  if (mkdir(scratch.c_str(), 0700) != 0) std::abort();
  startDirectory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::atexit([] {
    std::error_code error;
    fs::remove_all(scratch, error);
  });
  setenv("KELVOMA_DRIVE_C", scratch.c_str(), 1);
  // No print spooler: a list that names PRN prints nothing.
  setenv("PATH", "/nonexistent", 1);
  unsetenv("KELVOMA_DRIVE_Z");
  return 0;
}

namespace {

/// What a run of kelvoma at the time does, its interpreter run in process.
struct RunSeen {
  int status = 0;
  std::vector<std::string> commands;
  int commandStatus = -1;
  std::string commandOutput;
};

RunSeen runAt(const std::string& list, const kelvoma::platform::TimeOfDay& at) {
  RunSeen seen;
  kelvoma::testing::FakePlatform system;
  system.files.contents["kelvoma.cfg"] = list;
  system.clock.now = at;
  system.processes.whileRunning = [&] {
    const std::vector<std::string>& arguments = system.processes.runs.back().arguments;
    check(arguments.size() == 2 && arguments[0] == "/C", "the interpreter is given /C COMMAND");
    seen.commands.push_back(arguments[1]);
    std::ostringstream out;
    seen.commandStatus = kelvoma::command::runLine(arguments[1], out).status;
    seen.commandOutput = out.str();
    system.processes.fails = seen.commandStatus != 0;
  };
  kelvoma::platform::Platform platform = system.platform();
  seen.status = kelvoma::runKelvoma(platform);
  return seen;
}

/// The paths whose line differs between two snapshots.
std::vector<std::string> changedPaths(const std::string& before, const std::string& after) {
  std::map<std::string, std::string> lines[2];
  const std::string* texts[2] = {&before, &after};
  for (int i = 0; i < 2; ++i) {
    std::istringstream in(*texts[i]);
    for (std::string line; std::getline(in, line);) {
      const std::size_t colon = line.find(": ");
      if (colon != std::string::npos) lines[i][line.substr(0, colon)] = line.substr(colon);
    }
  }
  std::vector<std::string> changed;
  for (const auto& [name, line] : lines[0]) {
    auto found = lines[1].find(name);
    if (found == lines[1].end() || found->second != line) changed.push_back(name);
  }
  for (const auto& [name, line] : lines[1])
    if (!lines[0].contains(name)) changed.push_back(name);
  return changed;
}

bool plainText(std::string_view text) {
  for (char c : text)
    if (c < 32 || c >= 127 || c == '<' || c == '"') return false;
  return true;
}

/// The line of `said` after the one that starts at `from`.
std::string lineAfter(const std::string& said, std::size_t from) {
  const std::size_t next = said.find('\n', from);
  if (next == std::string::npos) return "";
  return said.substr(next + 1, said.find('\n', next + 1) - next - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvoma::fuzz::Input input(data, size);
  makeTree(input);
  kelvoma::platform::TimeOfDay at;
  at.hour = input.byte() % 24;
  at.minute = input.byte() % 60;
  at.second = input.byte() % 60;
  at.hundredths = input.byte() % 100;
  const int lines = 1 + input.byte() % 4;
  std::string list = std::to_string(input.byte() % 5) + "\r\n";
  for (int i = 0; i < lines; ++i) list += makeLine(input) + "\r\n";

  BackToStart back;
  if (chdir(scratch.c_str()) != 0) std::abort();
  const std::string before = snapshot();
  kelvoma::testing::FakeFiles files;
  files.contents["kelvoma.cfg"] = list;
  kelvoma::testing::FakeOutput output;
  kelvoma::platform::PosixCopyPreviewer copies;
  kelvoma::ListCheckServices services{files, output, copies, true, nullptr};
  const int checkStatus = kelvoma::checkList(services, at);
  check(snapshot() == before, "the check changed the tree");

  const std::string& said = output.bytes;
  if (std::getenv("KELVOMA_FUZZ_SHOW") != nullptr) std::fputs((list + said).c_str(), stderr);
  const RunSeen run = runAt(list, at);
  const std::string after = snapshot();
  const std::vector<std::string> changed = changedPaths(before, after);
  if (!changed.empty()) treeMade = -1;
  check(run.commands.size() <= 1, "a run has its interpreter run once at most");

  // The verdict on the run at that time.
  const std::size_t verdict = said.find("\nAt ");
  check(verdict != std::string::npos, "the check says what the run at the time does");
  const std::string sentence = said.substr(verdict + 1, said.find('\n', verdict + 1) - verdict - 1);
  const auto says = [&](const char* words) { return sentence.find(words) != std::string::npos; };
  // An error number the check ends with is the run's.
  if (checkStatus != 0 && checkStatus != kelvoma::kCheckProblemsStatus)
    check(checkStatus == run.status, "the check ends with another error number than the run");
  if (says(" ends at once: the count is 0.") || says("which is no entry line")) {
    check(run.status == 0 && run.commands.empty(), "the check said the run ends quietly");
    check(changed.empty(), "a run that ends quietly changed the tree");
    return 0;
  }
  if (says(", the last line, so no destination line follows")) {
    check(run.status == 62 && run.commands.empty(), "the check said the run ends with 62");
    return 0;
  }
  check(says(" picks entry "), "a verdict of no known kind");
  // The pick: the entry the sentence names is the run's.
  std::vector<std::string> parts;
  std::string rest = list.substr(list.find("\r\n") + 2);
  for (std::size_t end; (end = rest.find("\r\n")) != std::string::npos; rest.erase(0, end + 2))
    parts.push_back(rest.substr(0, end));
  const float pick = kelvoma::pickAt(at, static_cast<float>(list[0] - '0'));
  const auto index = static_cast<std::size_t>(pick);
  check(index >= 1 && index < parts.size(), "a pick outside the entries");
  check(says((" picks entry " + std::to_string(index) + ",").c_str()),
        "the check names another entry than the pick");
  if (says("passes 32767") || says("and builds the command")) {
    check(run.status == 5 && run.commands.empty(),
          "the check said the command is too long; the run had it run or ended otherwise");
    check(changed.empty(), "a run that runs nothing changed the tree");
    return 0;
  }
  check(says(", and has the interpreter run"), "a pick with no word on its command");
  check(run.commands.size() == 1, "the check said the interpreter runs; the run ran none");
  const std::string shownCommand = lineAfter(said, verdict + 1);
  const std::string& command = run.commands[0];
  check(command == "copy " + parts[index - 1] + parts.back(), "the run ran another command");
  if (plainText(command))
    check(shownCommand == "  \"" + command + "\"", "the check shows another command");
  const std::string line = lineAfter(said, said.find('\n', verdict + 1) + 1);
  if (!line.starts_with("which ") || line.find("if that takes the copy") != std::string::npos)
    return 0;  // not planned; a FIFO, a device
  const std::string message = line.starts_with("which kelvoma-command ends with \"")
                                  ? line.substr(33, line.rfind("\", copying") - 33)
                                  : "";
  if (message.empty()) {
    check(run.commandStatus == 0 && run.commandOutput.find("1 file(s) copied") != std::string::npos,
          "the check said the pick copies; kelvoma-command did not");
    check(run.status == 0, "a run whose copy is made ends with status 0");
    // The file it names as written is the one file the copy changed.
    if (line.find("discards the copy") != std::string::npos ||
        line.find("standard output") != std::string::npos)
      return 0;
    // The file it names as written is the one file the copy changed (with
    // the names a hard link gives it); a name that is a link is judged by
    // the file it leads to.
    if (!line.ends_with("\".")) return 0;
    const std::size_t named = line.rfind('"', line.size() - 3);
    const std::string target = line.substr(named + 1, line.size() - named - 3);
    struct stat written;
    if (!plainText(target) || stat(target.c_str(), &written) != 0) return 0;
    for (const std::string& path : changed) {
      struct stat status;
      check(stat(path.c_str(), &status) == 0, "a changed name is gone");
      // A directory changes with a new entry or a rename in it: the one that
      // holds the file written.
      if (S_ISDIR(status.st_mode))
        check(target.starts_with(path + "/") &&
                  target.find('/', path.size() + 1) == std::string::npos,
              "the copy changed a directory that does not hold the file the check named");
      else
        check(status.st_ino == written.st_ino && status.st_dev == written.st_dev,
              "the copy changed another file than the one the check named");
    }
  } else {
    check(run.commandStatus == 1, "the check said the pick fails; kelvoma-command copied");
    check(run.status == 3, "a run whose interpreter fails ends with status 3");
    check(changed.empty(), "a failed copy changed the tree");
    if (plainText(message))
      check(run.commandOutput.starts_with(message + "\n"), "the check named another message");
  }
  return 0;
}
