// What the tests of kelvoma-command share: a scratch directory per test, small
// file helpers, and runs of the real kelvoma-command binary in a child process
// with its output captured.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvoma::command::testing {

/// A new directory under $TMPDIR (or /tmp), open to every user so that a run
/// as an unprivileged user can work in it; removed with its contents afterwards.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  /// The path of `name` inside the directory.
  std::string operator/(std::string_view name) const;

 private:
  std::string path_;
};

void writeFile(const std::string& path, std::string_view content, mode_t mode = 0644);
std::string readFile(const std::string& path);
/// Everything `fd` gives until its end (or a read error), read again after an
/// interrupted read; `fd` stays open.
std::string readToEnd(int fd);
/// The names in `directory`, sorted, without "." and "..".
std::vector<std::string> entriesOf(const std::string& directory);
/// Every name below `directory`, as sorted relative paths, links not followed.
std::vector<std::string> treeOf(const std::string& directory);
/// `names` with `name` added in order, when it is not there yet.
std::vector<std::string> withName(std::vector<std::string> names, const std::string& name);

/// The last line of a copy that made its destination, and of one that did not.
inline constexpr const char* kOneCopied = "        1 file(s) copied\n";
inline constexpr const char* kNoneCopied = "        0 file(s) copied\n";

struct RunOptions {
  explicit RunOptions(std::string workingDirectory) : directory(std::move(workingDirectory)) {}
  RunOptions& withInput(std::string text) {
    input = std::move(text);
    return *this;
  }
  RunOptions& asUnprivileged(bool yes = true) {
    unprivileged = yes;
    return *this;
  }
  /// Runs in a user namespace of its own that maps no id, as `unshare -U`
  /// makes one (after the change of user, when asUnprivileged).
  RunOptions& inUnmappedUserNamespace(bool yes = true) {
    unmappedNamespace = yes;
    return *this;
  }
  /// ... where the user and its group are mapped as root, as `unshare -r`
  /// makes it.
  RunOptions& asRootOfUserNamespace() {
    unmappedNamespace = true;
    namespaceRoot = true;
    return *this;
  }
  RunOptions& withUmask(mode_t value) {
    mask = value;
    return *this;
  }
  /// Sets NAME=value in the run's environment, in place of an inherited one.
  RunOptions& withEnv(std::string entry) {
    environment.push_back(std::move(entry));
    return *this;
  }

  /// For runLineOnTerminal: keys typed before the program starts.
  RunOptions& withTypedAhead(std::string keys) {
    typedAhead = std::move(keys);
    return *this;
  }
  /// For runLineOnTerminal: standard output to this file, not the terminal.
  RunOptions& withOutputFile(std::string path) {
    outputFile = std::move(path);
    return *this;
  }

  std::string directory;           ///< the working directory of the run
  std::string input;               ///< standard input, closed after this text
  bool unprivileged = false;       ///< run as user and group 65534 (needs root)
  bool unmappedNamespace = false;  ///< in a user namespace that maps no id
  bool namespaceRoot = false;      ///< ... but the user, as root
  std::optional<mode_t> mask;      ///< the umask of the run, when not inherited
  /// NAME=value entries added to the environment, in which no drive is
  /// mapped (KELVOMA_DRIVE_A to _Z are taken out) unless one is given here.
  std::vector<std::string> environment;
  std::string typedAhead;
  std::string outputFile;
};

struct RunResult {
  std::string output;  ///< standard output
  int waitStatus = 0;
  /// The exit status, or -1 when a signal ended the run.
  int exitCode() const;
};

/// Runs kelvoma-command with `arguments` after its name and waits for it.
RunResult runCommand(const std::vector<std::string>& arguments, const RunOptions& options);

/// Runs `kelvoma-command /C line`, as kelvoma does.
RunResult runLine(std::string_view line, const RunOptions& options);

/// Runs `kelvoma-command /C line` with a pseudo-terminal (echo off) as its
/// controlling terminal, standard input and output (or standard output to
/// the options' file), `keys` typed once the overwrite question is on it and
/// the options' keys typed before it starts. The output is what the terminal
/// got, its CRs taken out; a run still waiting after ten seconds is killed.
RunResult runLineOnTerminal(std::string_view line, std::string_view keys,
                            const RunOptions& options);

/// Runs `kelvoma-command /C line` in `directory` with the given descriptors in
/// place (standard output among them, which then holds the messages too;
/// /dev/null where none is given), and waits for it; the wait status, or -1
/// when it had to be killed after 10 s.
int runWithDescriptors(const std::string& line, const std::string& directory,
                       const std::map<int, int>& descriptors);

/// Starts `kelvoma-command /C line` with no input and its output thrown away;
/// the caller waits for the returned process.
pid_t startLine(std::string_view line, const RunOptions& options);

/// A test name made of `text`: every byte that is not a letter or a digit
/// becomes an underscore, and `index` in front keeps the names apart.
std::string caseName(std::size_t index, std::string_view text);

/// `text` for a test's parameter listing: printable ASCII stays, every other
/// byte and the backslash become <XX> in hex. (The listing is parsed by CMake,
/// which a trailing backslash would upset.)
std::string printable(std::string_view text);

/// True when runs may be made as an unprivileged user: the suite runs as root,
/// is allowed to change its user, and that user can enter `directory` (a
/// $TMPDIR below a private home would keep it out).
bool canRunUnprivileged(const std::string& directory);

/// Runs `work` in a child process, where it may change what the test process
/// must keep (its mount namespace, its resource limits), waits for it, and
/// returns the text `work` gave; an exception in it gives "error: " and its
/// message.
std::string reportOfChild(const std::function<std::string()>& work);

/// Makes the directory `path` append-only (chattr +a); false when the file
/// system or the process's rights do not allow it.
bool makeAppendOnly(const std::string& path);

/// Writes `text` to a file of /proc or /sys; false when it cannot.
bool writeProcFile(const char* path, const std::string& text);

/// Gives the calling process a mount namespace of its own, with mounts that
/// do not show outside it: directly where it may (root with the right to
/// mount), else inside a user namespace of its own. False when it cannot.
bool enterOwnMountNamespace();

/// The guarantees only the Linux form of kelvoma-command keeps, each the
/// reason a test of it is skipped in a portable build (KELVOMA_PORTABLE):
/// the portable form reads what POSIX gives, and Linux gives it no more.
#ifdef KELVOMA_PORTABLE
inline constexpr bool kPortable = true;
#else
inline constexpr bool kPortable = false;
#endif
namespace linux_only {
inline constexpr const char* kInodeFlags =
    "chattr's inode flags are read with Linux's ioctl; the portable form reads st_flags, which "
    "Linux does not have";
inline constexpr const char* kExtendedAttributes =
    "extended attributes and ACLs are kept through Linux's xattr calls; POSIX has none, and the "
    "portable form keeps none";
inline constexpr const char* kBindMounts =
    "a file bind-mounted from its own file system is a mount root only to Linux's statx; the "
    "portable form sees a mount only where the device differs";
inline constexpr const char* kIdMaps =
    "the id maps of a user namespace are Linux's /proc/self/uid_map; the portable form takes "
    "every id as mapped";
inline constexpr const char* kUnnamedFiles =
    "only Linux's unnamed new files (O_TMPFILE) leave nothing after SIGKILL; the portable form's "
    "named temporary file stays, as no handler runs";
inline constexpr const char* kDescriptorLinks =
    "/proc/self/fd/N names a descriptor only on Linux; the portable form refuses the link the "
    "kernel makes up there";
inline constexpr const char* kBlockReservation =
    "room is reserved with Linux's fallocate (FALLOC_FL_KEEP_SIZE); POSIX has no call that keeps "
    "the size, and the portable form judges the free room";
}  // namespace linux_only

}  // namespace kelvoma::command::testing
