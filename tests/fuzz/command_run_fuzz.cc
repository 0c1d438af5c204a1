// kelvoma-command's commands on a small scratch tree: any command line (or,
// as read from standard input, any lines), made of bytes and of the words a
// command is made of (the tree's names in either case, separators, drive
// letters, quotes, joins, switches). Each input runs in-process on a fresh
// copy of the tree; afterwards the file system is checked:
//   - nothing is ever removed, and no file but a destination appears (no
//     temporary file is left behind);
//   - a command that fails changes nothing at all;
//   - a copy that succeeds changes one file at most, and that file holds a
//     whole copy: one or more of the tree's files one after the other, each
//     whole or (as text) up to its first Ctrl-Z, with one Ctrl-Z after them
//     as text copies end;
//   - no name made holds a CR or an LF: a line read ends at its first line
//     end, and a line end inside the one command line is a syntax error;
//   - no message holds a control byte but its line ends, a C1 byte, or DEL.
//
// The process first walls itself in: in a mount namespace of its own every
// mount is read-only and opens no device, except the scratch tree (a small
// tmpfs), the directories libFuzzer writes to (the corpus and artifact
// directories, the current and the temporary directory) and /dev/null and
// its kin. A command line can name any path; this way none outside the
// scratch tree is written. Without a namespace the target does not run.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "command/interpreter.h"
#include "fuzz_input.h"

namespace {

namespace fs = std::filesystem;

using kelvoma::fuzz::check;

[[noreturn]] void refuse(const std::string& what) {
  std::fprintf(stderr, "fuzz_command_run: %s (%s); not fuzzing outside a sandbox\n", what.c_str(),
               std::strerror(errno));
  std::exit(1);
}

void writeFile(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// ------------------------------------------------------------ the sandbox

std::string scratchBase;   ///< the tmpfs
std::string runDirectory;  ///< the scratch tree, deep inside it
int startDirectory = -1;   ///< where libFuzzer's relative paths start

void setAttributes(const std::string& path, std::uint64_t set, std::uint64_t clear) {
  mount_attr attributes{};
  attributes.attr_set = set;
  attributes.attr_clr = clear;
  if (mount_setattr(AT_FDCWD, path.c_str(), AT_RECURSIVE, &attributes, sizeof attributes) != 0)
    refuse("mount_setattr " + path);
}

/// A mount of its own for `path`, writable again.
void keepWritable(const std::string& path) {
  if (path.empty() || path == "/") refuse("will not keep the root writable");
  if (mount(path.c_str(), path.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
    refuse("bind " + path);
  setAttributes(path, 0, MOUNT_ATTR_RDONLY);
}

void enterSandbox(int argc, char** argv) {
  const std::string start = fs::current_path().string();
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWNS) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) refuse("unshare");
    writeFile("/proc/self/setgroups", "deny");
    writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) refuse("private mounts");

  std::set<std::string> writable;
  auto add = [&](const fs::path& path) {
    std::error_code error;
    fs::path real = fs::canonical(path, error);
    if (!error && fs::is_directory(real, error)) writable.insert(real.string());
  };
  const char* tmp = std::getenv("TMPDIR");
  const std::string temporary = tmp && *tmp ? tmp : "/tmp";
  add(temporary);
  add(fs::current_path());
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!arg.starts_with("-")) {
      add(std::string(arg));
      continue;
    }
    for (std::string_view flag :
         {"-artifact_prefix=", "-exact_artifact_path=", "-merge_control_file=", "-features_dir="}) {
      if (!arg.starts_with(flag)) continue;
      fs::path value(std::string(arg.substr(flag.size())));
      add(value);
      add(value.parent_path().empty() ? fs::path(".") : value.parent_path());
    }
  }

  setAttributes("/", MOUNT_ATTR_RDONLY | MOUNT_ATTR_NODEV, 0);
  for (const std::string& path : writable) keepWritable(path);
  for (const char* device : {"/dev/null", "/dev/zero", "/dev/full", "/dev/urandom"}) {
    if (access(device, F_OK) != 0) continue;
    if (mount(device, device, nullptr, MS_BIND, nullptr) != 0)
      refuse(std::string("bind ") + device);
    setAttributes(device, 0, MOUNT_ATTR_NODEV);
  }
  // The scratch tree's mount point is named after the process, so that one
  // left behind by a process that ended abruptly (a crash, or a libFuzzer
  // job ended by its parent) is found and removed by the next.
  for (const fs::directory_entry& entry : fs::directory_iterator(temporary)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("kelvoma-fuzz-")) continue;
    const std::string pid = name.substr(std::strlen("kelvoma-fuzz-"));
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (access(("/proc/" + pid).c_str(), F_OK) != 0) rmdir(entry.path().c_str());
  }
  scratchBase = (fs::path(temporary) / ("kelvoma-fuzz-" + std::to_string(getpid()))).string();
  if (mkdir(scratchBase.c_str(), 0700) != 0 && errno != EEXIST) refuse("mkdir " + scratchBase);
  // Small, so that a disk that fills up is met too.
  if (mount("kelvoma-fuzz", scratchBase.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=48k") != 0)
    refuse("tmpfs");
  std::atexit([] {
    umount2(scratchBase.c_str(), MNT_DETACH);
    rmdir(scratchBase.c_str());
  });

  // Deep inside, so that ".." must climb 40 levels before it leaves the
  // tmpfs (to the temporary directory, the nearest writable place).
  runDirectory = scratchBase;
  for (int level = 0; level < 40; ++level) runDirectory += "/d";
  runDirectory += "/run";
  fs::create_directories(runDirectory);
  // The current directory again, now on its writable mount.
  if (chdir(start.c_str()) != 0) refuse("chdir " + start);
  startDirectory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (startDirectory < 0) refuse("open the current directory");
  setenv("KELVOMA_DRIVE_C", runDirectory.c_str(), 1);
  setenv("KELVOMA_DRIVE_D", (runDirectory + "/sub").c_str(), 1);
}

// ------------------------------------------------------------ the tree

struct Entry {
  bool directory = false;
  std::string content;
  bool operator==(const Entry&) const = default;
};
using Tree = std::map<std::string, Entry>;

const std::vector<std::pair<std::string, std::string>> kFiles = {
    {"a.txt", "alpha\r\n"},
    {"B.TXT", "BRAVO"},
    {"Mixed.Scr", std::string("mixed\x1a tail", 11)},
    {"empty.dat", ""},
    {"dest.dat", "old destination\r\n"},
    {"sub/c.scr", "charlie\r\n"},
    {"sub/Dest.dat", "old in sub"},
    {"Two Words.scr", "two words"},
};

void makeTree() {
  std::error_code error;
  fs::remove_all(runDirectory, error);
  fs::create_directories(runDirectory + "/sub");
  fs::create_directories(runDirectory + "/empty dir");
  for (const auto& [name, content] : kFiles) writeFile(runDirectory + "/" + name, content);
}

Tree snapshot() {
  Tree tree;
  const fs::path root(runDirectory);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    Entry item;
    item.directory = entry.is_directory();
    if (!item.directory) {
      std::ifstream in(entry.path(), std::ios::binary);
      item.content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // By the text of the path: fs::relative would read every component as a link.
    tree[entry.path().string().substr(runDirectory.size() + 1)] = item;
  }
  return tree;
}

/// Whether `content` is pieces of the tree's files one after the other, each
/// whole or up to its first Ctrl-Z, and perhaps one Ctrl-Z at the end.
bool wholeCopy(std::string_view content) {
  std::vector<std::string> pieces;
  for (const auto& [name, text] : kFiles) {
    pieces.push_back(text);
    std::size_t mark = text.find('\x1a');
    if (mark != std::string::npos) pieces.push_back(text.substr(0, mark));
  }
  std::vector<bool> reached(content.size() + 1, false);
  reached[0] = true;
  for (std::size_t at = 0; at < content.size(); ++at) {
    if (!reached[at]) continue;
    for (const std::string& piece : pieces)
      if (!piece.empty() && content.substr(at).starts_with(piece))
        reached[at + piece.size()] = true;
  }
  return reached[content.size()] ||
         (!content.empty() && content.back() == '\x1a' && reached[content.size() - 1]);
}

/// The messages go to a UTF-8 terminal (the locale is set to C.UTF-8 before
/// the first run): they must be well-formed UTF-8 with no C0 control but the
/// line end, no DEL and no C1 control, as a byte or as a character.
void checkMessages(std::string_view messages) {
  for (std::size_t i = 0; i < messages.size();) {
    const auto byte = static_cast<std::uint8_t>(messages[i]);
    if (byte < 0x80) {
      check(byte >= 0x20 || byte == '\n', "no control byte in a message but its line ends");
      check(byte != 0x7f, "no DEL in a message");
      ++i;
      continue;
    }
    const std::size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 0;
    check(length > 0 && i + length <= messages.size(), "no C1 byte or stray byte in a message");
    std::uint32_t character = byte & (0x7f >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(messages[i + k]);
      check((next & 0xc0) == 0x80, "no ill-formed UTF-8 in a message");
      character = character << 6 | (next & 0x3f);
    }
    check(character >= 0xa0, "no C1 character in a message");
    i += length;
  }
}

// ------------------------------------------------------------ the input

const char* const kWords[] = {"copy ",
                              " ",
                              "a.txt",
                              "A.TXT",
                              "b.txt",
                              "mixed.scr",
                              "empty.dat",
                              "sub",
                              "sub\\",
                              "sub/c.scr",
                              "SUB\\C.SCR",
                              "dest.dat",
                              "new.dat",
                              "sub\\new.scr",
                              "\"",
                              "+",
                              "/A",
                              "/B",
                              "/V",
                              "/Y",
                              "/-Y",
                              "C:",
                              "C:\\",
                              "D:",
                              "..",
                              "\\",
                              "exit",
                              "\r\n",
                              "\"Two Words.scr\"",
                              "empty dir",
                              "nosuch",
                              "copy a.txt new.dat"};
static_assert(std::size(kWords) == 32);

std::string decode(const std::uint8_t* data, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = data[i];
    if (byte >= 0xe0) {
      text += kWords[byte - 0xe0];
    } else if (byte == 0xdf && i + 1 < size) {
      text.push_back(static_cast<char>(data[++i]));  // any byte as it is
    } else {
      text.push_back(static_cast<char>(byte));
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The interpreter keeps UTF-8 characters in its messages only in a UTF-8
  // locale: the harder case for the check of the messages.
  setenv("LC_ALL", "C.UTF-8", 1);
  enterSandbox(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 512) return -1;
  const bool session = (data[0] & 1) != 0;
  const std::string text = decode(data + 1, size - 1);

  makeTree();
  const Tree before = snapshot();
  if (chdir(runDirectory.c_str()) != 0) refuse("chdir");
  std::ostringstream out;
  int status = 0;
  bool copying = false;
  if (session) {
    std::istringstream in(text);
    status = kelvoma::command::runSession(in, out, false);
  } else {
    kelvoma::command::LineResult result = kelvoma::command::runLine(text, out);
    status = result.status;
    copying = out.str().find("file(s) copied") != std::string::npos;
  }
  if (fchdir(startDirectory) != 0) refuse("fchdir");
  const Tree after = snapshot();

  checkMessages(out.str());
  std::vector<std::string> changed;
  for (const auto& [path, entry] : before) {
    auto found = after.find(path);
    check(found != after.end(), "nothing is removed");
    if (found->second != entry) {
      check(!entry.directory && !found->second.directory, "a directory stays a directory");
      changed.push_back(path);
    }
  }
  for (const auto& [path, entry] : after) {
    if (before.count(path)) continue;
    check(!entry.directory, "no directory is made");
    check(path.find_first_of("\r\n") == std::string::npos,
          "a command ends at its first line end: no name takes a CR or an LF");
    changed.push_back(path);
  }
  for (const std::string& path : changed)
    check(wholeCopy(after.at(path).content), "a file written holds a whole copy");
  if (!session) {
    if (text.find_first_of("\r\n") != std::string::npos)
      check(out.str() == "Syntax error\n" && status == 1,
            "a line end inside the one command line runs nothing");
    if (status != 0) check(changed.empty(), "a command that fails changes nothing");
    if (copying && status == 0) check(changed.size() <= 1, "a copy changes one file at most");
    if (!copying) check(changed.empty(), "only a copy writes");
  }
  return 0;
}
