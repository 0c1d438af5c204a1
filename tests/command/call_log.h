// The calls kelvoma-command made, as the preloaded call_shim.cc records them,
// and the questions the tests ask of their order: which file a call acts on,
// where the first or last call of a kind lies. A run with the shim:
//
//   CallLog log;                                   // the log, in a directory of its own
//   RunResult result = runLine("copy ...", log.options(RunOptions(dir.path())));
//   std::vector<Call> calls = log.calls();
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_test_support.h"

namespace kelvoma::command::testing {

/// One recorded call: `CALL RESULT KIND:INODE FIELD...` (call_shim.cc).
struct Call {
  std::string name;  ///< open, write, fwrite, fflush, fsync, fdatasync, link, rename, ...
  bool ok = false;
  std::string kind;  ///< reg, dir, fifo, chr, ... of the file acted on; none
  ino_t inode = 0;
  /// `fd`, `n`, `off`, `len`, `mode`, `in`, `name`, `text` as recorded (NAME
  /// and TEXT with their \xNN taken back); flags as keys with empty values.
  std::map<std::string, std::string> fields;

  bool is(std::string_view call) const { return name == call; }
  bool isAny(std::initializer_list<std::string_view> calls) const;
  /// Acts on the regular file (or directory) with this inode.
  bool onFile(ino_t file) const { return kind == "reg" && inode == file; }
  bool onDirectory(ino_t directory) const { return kind == "dir" && inode == directory; }
  /// Makes or renames to the entry `entry` of the directory `directory`.
  bool names(ino_t directory, std::string_view entry) const;
  std::string field(const std::string& key) const;
  bool has(const std::string& key) const { return fields.count(key) != 0; }
};

std::vector<Call> parseCalls(std::string_view log);

/// What a call to flush a file is: fsync or fdatasync.
bool isFlush(const Call& call);
/// A call that changes a file's content or what it carries (write,
/// truncation, mode, owner, extended attributes).
bool changesFile(const Call& call);

/// The index of the first call from `from` on that `matches`, or none.
std::optional<std::size_t> firstCall(const std::vector<Call>& calls,
                                     const std::function<bool(const Call&)>& matches,
                                     std::size_t from = 0);
/// The index of the last call before `before` that `matches`, or none.
std::optional<std::size_t> lastCall(const std::vector<Call>& calls,
                                    const std::function<bool(const Call&)>& matches,
                                    std::size_t before);
/// The first report of a copy made ("1 file(s) copied") on standard output.
std::optional<std::size_t> successReport(const std::vector<Call>& calls);
/// "" when the last change of the regular file `file` before the call at
/// `before` is followed by a flush of that file, still before it; else what
/// is missing.
std::string unflushedChange(const std::vector<Call>& calls, ino_t file, std::size_t before);

/// The calls as their log lines, one a line, for a failure's message.
std::string shownCalls(const std::vector<Call>& calls);

/// The inode of `path` (links not followed), 0 when there is none.
ino_t inodeOf(const std::string& path);

/// A run of kelvoma-command with call_shim.cc preloaded, and its log.
class CallLog {
 public:
  CallLog() : path_(logDir_ / "calls") {}
  /// `options` with the shim preloaded (and `alsoPreload` after it) and the
  /// log asked for; `corruptAt`: the byte written changed at that offset of
  /// a regular file.
  RunOptions options(RunOptions options, std::optional<long long> corruptAt = std::nullopt,
                     const std::string& alsoPreload = "") const;
  std::vector<Call> calls() const;

 private:
  ScratchDir logDir_;
  std::string path_;
};

/// False in a build without the shim (the sanitized ones: their runtime must
/// be loaded first).
bool haveCallShim();

}  // namespace kelvoma::command::testing
