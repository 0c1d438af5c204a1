// kelvoma --check on any list and a small tree, against kelvoma-command's own
// run of the command it names for the pick. The input chooses the tree (which
// of a few files, a directory, a read-only file, a FIFO, links exist), the
// time of the pick, and the list: its lines are made of bytes and of the words
// a command is made of (the tree's names in either case, drive letters,
// quotes, joins, switches, blanks), never of a byte that could name a path
// outside the tree (no slash, backslash, dot or colon but in those words).
//   - the check never dies, and changes nothing in the tree;
//   - when it says what the run at the time does with the pick's command,
//     kelvoma-command, run in process on the same tree, does that: "No
//     problems found" or "which [reads ... and] replaces / writes" are a copy made (status
//     0), "which kelvoma-command ends with MESSAGE" is that message and
//     status 1.
// The tree is made afresh in a scratch directory under the temporary
// directory for each input.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
#include "platform/posix/copy_preview.h"
#include "support/fake_platform.h"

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
  std::ofstream(path, std::ios::binary) << text;
  chmod(path.c_str(), mode);
}

/// Every name, kind, mode and content of the tree, as text.
std::string snapshot() {
  std::ostringstream out;
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(scratch)) {
    struct stat status;
    if (lstat(entry.path().c_str(), &status) != 0) continue;
    std::string line = std::to_string(status.st_mode) + " " + std::to_string(status.st_size) + " " +
                       std::to_string(status.st_mtim.tv_nsec);
    if (S_ISREG(status.st_mode)) {
      std::ifstream in(entry.path(), std::ios::binary);
      line += " " + std::string(std::istreambuf_iterator<char>(in), {});
    }
    entries[entry.path().string()] = line;
  }
  for (const auto& [name, line] : entries) out << name << ": " << line << "\n";
  return out.str();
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
};

void makeTree(kelvoma::fuzz::Input& input) {
  std::error_code error;
  fs::remove_all(scratch, error);
  fs::create_directories(scratch + "/SUB");
  const int choice = input.byte();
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
  for (int pieces = input.byte() % 6; pieces > 0 && input.more(); --pieces) {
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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char base[] = "/tmp/kelvoma-fuzz-check-XXXXXX";
  if (mkdtemp(base) == nullptr) std::abort();
  scratch = base;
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
  kelvoma::checkList(services, at);
  check(snapshot() == before, "the check changed the tree");

  // What the check says of the pick, against kelvoma-command's run of it.
  const std::string& said = output.bytes;
  if (std::getenv("KELVOMA_FUZZ_SHOW") != nullptr) std::fputs((list + said).c_str(), stderr);
  const std::size_t run = said.find("has the interpreter run\n");
  if (run == std::string::npos) return 0;
  const std::size_t verdict = said.find("\nwhich ", run);
  check(verdict != std::string::npos, "a pick without a verdict");
  const std::string line = said.substr(verdict + 1, said.find('\n', verdict + 1) - verdict - 1);
  if (line.find("if that takes the copy") != std::string::npos) return 0;  // a FIFO, a device
  // The pick's command, as a run builds it.
  std::vector<std::string> parts;
  std::string rest = list.substr(list.find("\r\n") + 2);
  for (std::size_t end; (end = rest.find("\r\n")) != std::string::npos; rest.erase(0, end + 2))
    parts.push_back(rest.substr(0, end));
  float count = static_cast<float>(list[0] - '0');
  const float pick = kelvoma::pickAt(at, count);
  const auto index = static_cast<std::size_t>(pick);
  check(index >= 1 && index < parts.size(), "a pick outside the entries");
  const std::string command = "copy " + parts[index - 1] + parts.back();
  std::ostringstream out;
  const int status = kelvoma::command::runLine(command, out).status;
  const std::string message = line.starts_with("which kelvoma-command ends with \"")
                                  ? line.substr(33, line.rfind("\", copying") - 33)
                                  : "";
  if (message.empty()) {
    check(status == 0 && out.str().find("1 file(s) copied") != std::string::npos,
          "the check said the pick copies; kelvoma-command did not");
  } else {
    check(status == 1, "the check said the pick fails; kelvoma-command copied");
    // The message as the check shows it: the same unless it holds bytes
    // the check writes by name.
    bool plain = true;
    for (char c : message) plain = plain && c >= 32 && c < 127 && c != '<';
    if (plain) check(out.str().starts_with(message + "\n"), "the check named another message");
  }
  return 0;
}
