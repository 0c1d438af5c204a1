// kelvoma-command's commands on a small scratch tree: any command line (or,
// as read from standard input, any lines), made of bytes and of the words a
// command is made of (the tree's names in either case, separators, drive
// letters, quotes, joins, switches). Each input runs in-process on the tree
// as it is made (made again after an input that changed it); afterwards the
// file system is checked:
//   - nothing is ever removed, and no file but a destination appears (no
//     temporary file is left behind);
//   - a command that fails changes nothing at all;
//   - a copy that succeeds changes one file at most, and that file holds a
//     whole copy: one or more of the tree's files one after the other, each
//     whole or (as text) up to its first Ctrl-Z, with one Ctrl-Z after them
//     as text copies end; a file it replaces keeps its mode, owner and group;
//   - a copy of one file whose outcome a model of the command worked out
//     here knows (source and destination named in the tree in any case,
//     through C: or D: in either case, with the switches) ends as the model
//     says: a copy it predicts succeeds and writes exactly the predicted
//     file, with the predicted content; only a copy it predicts to fail, or
//     one it cannot tell, may fail;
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

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "command/interpreter.h"
#include "fuzz_input.h"
#include "sandbox.h"
#include "tree_walk.h"

namespace {

namespace fs = std::filesystem;

using kelvoma::fuzz::check;

[[noreturn]] void refuse(const std::string& what) {
  kelvoma::fuzz::refuse("fuzz_command_run: " + what);
}

void writeFile(const std::string& path, std::string_view text) {
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (descriptor < 0 ||
      write(descriptor, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
      close(descriptor) != 0)
    kelvoma::fuzz::refuse("fuzz_command_run: cannot write " + path);
}

// ------------------------------------------------------------ the sandbox

std::string scratchBase;   ///< the tmpfs
std::string runDirectory;  ///< the scratch tree, deep inside it
int startDirectory = -1;   ///< where libFuzzer's relative paths start

void enterSandbox(int argc, char** argv) {
  const std::string temporary = kelvoma::fuzz::enterSandbox(argc, argv);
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
  startDirectory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (startDirectory < 0) refuse("open the current directory");
  setenv("KELVOMA_DRIVE_C", runDirectory.c_str(), 1);
  setenv("KELVOMA_DRIVE_D", (runDirectory + "/sub").c_str(), 1);
}

// ------------------------------------------------------------ the tree

struct Entry {
  bool directory = false;
  std::string content;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  bool operator==(const Entry&) const = default;
};
using Tree = std::map<std::string, Entry>;

struct TreeFile {
  std::string name;
  std::string content;
  mode_t mode;  ///< each its own, so that a mode taken from the wrong file shows
};

const std::vector<TreeFile> kFiles = {
    {"a.txt", "alpha\r\n", 0644},
    {"B.TXT", "BRAVO", 0600},
    {"Mixed.Scr", std::string("mixed\x1a tail", 11), 0640},
    {"empty.dat", "", 0604},
    {"dest.dat", "old destination\r\n", 0660},
    {"sub/c.scr", "charlie\r\n", 0620},
    {"sub/Dest.dat", "old in sub", 0606},
    {"Two Words.scr", "two words", 0664},
};
const char* const kDirectories[] = {"sub", "empty dir"};

mode_t processMask = 0;

void makeTree() {
  std::error_code error;
  fs::remove_all(runDirectory, error);
  for (const char* directory : kDirectories) fs::create_directories(runDirectory + "/" + directory);
  for (const TreeFile& file : kFiles) {
    const std::string path = runDirectory + "/" + file.name;
    writeFile(path, file.content);
    if (chmod(path.c_str(), file.mode) != 0) refuse("chmod " + path);
  }
}

/// The scratch tree: each entry's kind, content, mode, owner and group, by
/// the text of its path below the tree's top (fs::relative would read every
/// component as a link). Plain calls, not streams: it runs after every input.
KELVOMA_ORACLE Tree snapshot() {
  Tree tree;
  kelvoma::fuzz::walkTree(
      runDirectory, "",
      [&](const std::string& path, const std::string& below, const struct stat& status) {
        Entry item;
        item.mode = status.st_mode & 07777;
        item.owner = status.st_uid;
        item.group = status.st_gid;
        struct stat target;
        item.directory = stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
        if (!item.directory) item.content = kelvoma::fuzz::wholeFile(path);
        tree[below] = std::move(item);
      });
  return tree;
}

/// Puts the tree back as `fresh` has it where `after` differs from it: a
/// file made is removed, a file changed is written again with its mode.
/// Whether that could be done (else the tree is to be made again).
bool resetTree(const Tree& fresh, const Tree& after) {
  for (const auto& [path, entry] : after) {
    const auto old = fresh.find(path);
    if (old != fresh.end() && old->second == entry) continue;
    const std::string full = runDirectory + "/" + path;
    if (old == fresh.end()) {
      if (entry.directory || unlink(full.c_str()) != 0) return false;
      continue;
    }
    const Entry& was = old->second;
    if (was.directory || entry.directory) return false;
    const int descriptor = open(full.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) return false;
    const bool written = write(descriptor, was.content.data(), was.content.size()) ==
                             static_cast<ssize_t>(was.content.size()) &&
                         fchmod(descriptor, was.mode) == 0 &&
                         fchown(descriptor, was.owner, was.group) == 0;
    if (close(descriptor) != 0 || !written) return false;
  }
  // Whatever `after` lacks was removed, which the checks do not let pass.
  return after.size() >= fresh.size();
}

/// Whether `content` is pieces of the tree's files one after the other, each
/// whole or up to its first Ctrl-Z, and perhaps one Ctrl-Z at the end.
bool wholeCopy(std::string_view content) {
  std::vector<std::string> pieces;
  for (const auto& [name, text, mode] : kFiles) {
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

// ------------------------------------------------------------ the model

/// What the model says of a command line: nothing (it cannot tell), a
/// failure, or a copy that writes `path` (below the tree) with `content`
/// and `mode`.
struct Prediction {
  enum class Kind { unknown, fails, copies } kind = Kind::unknown;
  std::string path;
  std::string content;
  mode_t mode = 0;
};

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

const TreeFile* treeFile(const std::string& path) {
  for (const TreeFile& file : kFiles)
    if (file.name == path) return &file;
  return nullptr;
}

bool treeDirectory(const std::string& path) {
  if (path.empty()) return true;
  for (const char* directory : kDirectories)
    if (path == directory) return true;
  return false;
}

std::string below(const std::string& directory, const std::string& name) {
  return directory.empty() ? name : directory + "/" + name;
}

/// The entry of `directory` that `name` stands for: itself, else the one
/// entry equal to it without regard to case; "" for none.
std::string matchIn(const std::string& directory, const std::string& name) {
  std::vector<std::string> entries;
  for (const TreeFile& file : kFiles) entries.push_back(file.name);
  for (const char* path : kDirectories) entries.push_back(path);
  std::string found;
  int variants = 0;
  for (const std::string& path : entries) {
    std::size_t slash = path.rfind('/');
    std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
    std::string entry = slash == std::string::npos ? path : path.substr(slash + 1);
    if (parent != directory) continue;
    if (entry == name) return entry;
    if (sameIgnoringCase(entry, name)) {
      found = entry;
      ++variants;
    }
  }
  return variants == 1 ? found : "";
}

/// Where a written name leads in the tree.
struct Place {
  enum class Kind { unknown, fails, file, directory, missing } kind = Kind::unknown;
  std::string path;  ///< of the file or directory; of the missing entry's directory
  std::string name;  ///< the missing entry, as written
  bool trailingSeparator = false;
};

Place locateInTree(const std::string& written) {
  Place place;
  std::string rest = written;
  std::vector<std::string> at;  // the directory reached, from the tree's top
  bool rooted = false;
  if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
    const char drive = lowerAscii(rest[0]);
    if (drive != 'c' && drive != 'd') {
      place.kind = Place::Kind::fails;  // a drive that is not mapped
      return place;
    }
    if (drive == 'd') at.push_back("sub");
    rest = rest.substr(2);
    rooted = true;
  }
  if (rest.empty() && !rooted) return place;
  if (!rest.empty() && (rest[0] == '/' || rest[0] == '\\') && !rooted) return place;  // outside
  place.trailingSeparator = !rest.empty() && (rest.back() == '/' || rest.back() == '\\');
  std::vector<std::string> parts;
  std::string part;
  for (char c : rest + "/") {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  auto joined = [&] {
    std::string path;
    for (const std::string& p : at) path = below(path, p);
    return path;
  };
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& name = parts[i];
    const bool last = i + 1 == parts.size();
    if (name == ".") continue;
    if (name == "..") {
      if (at.empty()) return place;  // out of the tree
      at.pop_back();
      continue;
    }
    const std::string directory = joined();
    const std::string entry = matchIn(directory, name);
    if (entry.empty()) {
      if (!last) {
        place.kind = Place::Kind::fails;  // a directory on the way is missing
        return place;
      }
      place.kind = Place::Kind::missing;
      place.path = directory;
      place.name = name;
      return place;
    }
    const std::string path = below(directory, entry);
    if (treeFile(path)) {
      if (!last) {
        place.kind = Place::Kind::fails;  // a file on the way
        return place;
      }
      place.kind = Place::Kind::file;
      place.path = path;
      return place;
    }
    at.push_back(entry);
  }
  place.kind = Place::Kind::directory;
  place.path = joined();
  return place;
}

/// A name a new file can take on any file system here.
bool plainName(const std::string& name) {
  if (name.empty() || name.size() > 100) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-' &&
        c != ' ')
      return false;
  return name != "." && name != "..";
}

Prediction predict(const std::string& text) {
  Prediction prediction;
  // The one command line is refused whole when a line end stands inside it.
  if (text.find_first_of("\r\n") != std::string::npos) {
    prediction.kind = Prediction::Kind::fails;
    return prediction;
  }
  const std::string& line = text;
  // The words: blanks and tabs outside quotes part them, quotes are taken out.
  struct Word {
    std::string text;
    bool quoted = false;
  };
  std::vector<Word> words;
  bool inQuotes = false;
  bool inWord = false;
  for (char c : line) {
    if (c == '"') {
      inQuotes = !inQuotes;
      if (!inWord) words.push_back({});
      inWord = true;
      words.back().quoted = true;
    } else if ((c == ' ' || c == '\t') && !inQuotes) {
      inWord = false;
    } else {
      if (!inWord) words.push_back({});
      inWord = true;
      words.back().text += c;
    }
  }
  if (words.empty() || !sameIgnoringCase(words[0].text, "copy") || words[0].quoted)
    return prediction;
  if (line.find('+') != std::string::npos) return prediction;  // joins: not modelled
  std::vector<std::string> names;
  std::optional<bool> mode;              // the last /A or /B
  std::optional<bool> modeBeforeSecond;  // the last one before the second name
  for (std::size_t i = 1; i < words.size(); ++i) {
    const Word& word = words[i];
    if (word.text.empty()) return prediction;
    if (word.text[0] == '/') {
      if (word.quoted) return prediction;
      std::string upper;
      for (char c : word.text)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (upper == "/A" || upper == "/B") {
        mode = upper == "/A";
      } else if (upper == "/-Y") {
        if (isatty(STDIN_FILENO)) return prediction;  // it would ask
      } else if (upper != "/V" && upper != "/Y") {
        return prediction;
      }
      continue;
    }
    if (names.size() == 1) modeBeforeSecond = mode;
    names.push_back(word.text);
  }
  if (names.empty() || names.size() > 2) {
    prediction.kind = Prediction::Kind::fails;  // a parameter missing, or too many
    return prediction;
  }
  const bool sourceText = (names.size() == 2 ? modeBeforeSecond : mode).value_or(false);
  const bool destinationText = mode.value_or(false);

  const Place source = locateInTree(names[0]);
  if (source.kind == Place::Kind::unknown) return prediction;
  if (source.kind != Place::Kind::file || source.trailingSeparator) {
    prediction.kind = Prediction::Kind::fails;
    return prediction;
  }
  Place destination;
  if (names.size() == 2) {
    destination = locateInTree(names[1]);
  } else {
    destination.kind = Place::Kind::directory;  // the current directory
  }
  std::string target;
  switch (destination.kind) {
    case Place::Kind::unknown:
      return prediction;
    case Place::Kind::fails:
      prediction.kind = Prediction::Kind::fails;
      return prediction;
    case Place::Kind::file:
      if (destination.trailingSeparator) {
        prediction.kind = Prediction::Kind::fails;
        return prediction;
      }
      target = destination.path;
      break;
    case Place::Kind::missing:
      if (destination.trailingSeparator) {
        prediction.kind = Prediction::Kind::fails;
        return prediction;
      }
      if (!plainName(destination.name)) return prediction;
      target = below(destination.path, destination.name);
      break;
    case Place::Kind::directory: {
      const std::string entry = source.path.substr(source.path.rfind('/') + 1);
      const std::string matched = matchIn(destination.path, entry);
      target = below(destination.path, matched.empty() ? entry : matched);
      if (treeDirectory(target)) return prediction;
      break;
    }
  }
  if (target == source.path) {
    prediction.kind = Prediction::Kind::fails;  // onto itself
    return prediction;
  }
  const TreeFile& from = *treeFile(source.path);
  prediction.kind = Prediction::Kind::copies;
  prediction.path = target;
  prediction.content =
      sourceText ? from.content.substr(0, from.content.find('\x1a')) : from.content;
  if (destinationText) prediction.content += '\x1a';
  const TreeFile* replaced = treeFile(target);
  prediction.mode = replaced ? replaced->mode : from.mode & ~processMask & 0777;
  return prediction;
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
  processMask = umask(0);
  umask(processMask);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 512) return -1;
  const bool session = (data[0] & 1) != 0;
  const std::string text = decode(data + 1, size - 1);

  // The tree is made again only after an input that changed it: what the
  // checks below compare (names, kinds, contents, modes, owners) is then
  // the fresh tree's.
  static bool intact = false;
  static Tree fresh;
  if (!intact) {
    makeTree();
    fresh = snapshot();
    intact = true;
  }
  const Tree& before = fresh;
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
  for (const std::string& path : changed) {
    check(wholeCopy(after.at(path).content), "a file written holds a whole copy");
    auto old = before.find(path);
    if (old == before.end()) continue;
    const Entry& now = after.at(path);
    check(now.mode == old->second.mode, "a replaced file keeps its mode");
    check(now.owner == old->second.owner && now.group == old->second.group,
          "a replaced file keeps its owner and group");
  }
  if (!session) {
    if (text.find_first_of("\r\n") != std::string::npos)
      check(out.str() == "Syntax error\n" && status == 1,
            "a line end inside the one command line runs nothing");
    if (status != 0) check(changed.empty(), "a command that fails changes nothing");
    if (copying && status == 0) check(changed.size() <= 1, "a copy changes one file at most");
    if (!copying) check(changed.empty(), "only a copy writes");
    const Prediction prediction = predict(text);
    if (prediction.kind == Prediction::Kind::fails)
      check(status != 0, "a copy the model predicts to fail fails");
    if (prediction.kind == Prediction::Kind::copies) {
      check(status == 0 && out.str() == "        1 file(s) copied\n",
            "a copy of a file of the tree to a place in the tree succeeds");
      check(changed.size() <= 1 && after.count(prediction.path) != 0,
            "the copy writes the file the command names, and no other");
      const Entry& written = after.at(prediction.path);
      check(written.content == prediction.content, "the copy holds what the model predicts");
      check(written.mode == prediction.mode,
            "a replaced file keeps its mode, a new one takes the source's less the umask");
    }
  }
  // The entries that differ written back as they were (cheaper than the
  // whole tree made again), or the tree made again before the next input.
  if (!(after == fresh) && !resetTree(fresh, after)) intact = false;
  return 0;
}
