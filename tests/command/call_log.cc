/*
 * Turns the log text of a run into Call records and answers questions about their order.
 * CallLog::options sets the environment that asks for the log, and CallLog::calls reads the file
 * back through parseCalls. The searches take and return indexes into that one vector, so a result
 * can serve as the bound of the next search, as unflushedChange does with a change and the flush
 * after it. CallLog::options has to be applied to a run before CallLog::calls has anything of that
 * run to read.
 */
#include "call_log.h"

#include <sys/stat.h>

#include <sstream>

namespace kelvoma::command::testing {

namespace {

std::string unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs four characters, so a cut one at the end of the text is kept as it stands;
    // \x20 becomes one blank.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

bool Call::isAny(std::initializer_list<std::string_view> calls) const {
  for (std::string_view call : calls)
    if (name == call) return true;
  return false;
}

bool Call::names(ino_t directory, std::string_view entry) const {
  return isAny({"link", "rename"}) && field("in") == "dir:" + std::to_string(directory) &&
         field("name") == entry;
}

std::string Call::field(const std::string& key) const {
  auto found = fields.find(key);
  // A missing key and a flag both give an empty string here; has() tells them apart.
  return found == fields.end() ? "" : found->second;
}

std::vector<Call> parseCalls(std::string_view log) {
  std::vector<Call> calls;
  std::istringstream lines{std::string(log)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    Call call;
    std::string result;
    std::string file;
    words >> call.name >> result >> file;
    // An err:28 result only leaves ok false; the error number is not kept.
    call.ok = result == "ok";
    std::size_t colon = file.find(':');
    call.kind = file.substr(0, colon);
    // A third word without a colon becomes the kind whole, and inode stays 0.
    if (colon != std::string::npos) call.inode = std::stoull(file.substr(colon + 1));
    for (std::string word; words >> word;) {
      std::size_t equals = word.find('=');
      if (equals == std::string::npos) {
        call.fields[word] = "";
      } else {
        // Splits at the first equals sign, so the value may hold more of them. Escapes are taken
        // back only after the line is split into words, or a blank inside a name or text would
        // break the field apart.
        call.fields[word.substr(0, equals)] = unescaped(word.substr(equals + 1));
      }
    }
    calls.push_back(std::move(call));
  }
  return calls;
}

bool isFlush(const Call& call) { return call.ok && call.isAny({"fsync", "fdatasync"}); }

// A failed call counts too, as ok is not looked at, whereas isFlush accepts only calls that
// succeeded.
bool changesFile(const Call& call) {
  return call.isAny({"write", "ftruncate", "fchmod", "fchown", "fsetxattr", "fremovexattr"}) ||
         (call.is("open") && call.has("trunc"));
}

std::optional<std::size_t> firstCall(const std::vector<Call>& calls,
                                     const std::function<bool(const Call&)>& matches,
                                     std::size_t from) {
  for (std::size_t i = from; i < calls.size(); ++i)
    if (matches(calls[i])) return i;
  return std::nullopt;
}

std::optional<std::size_t> lastCall(const std::vector<Call>& calls,
                                    const std::function<bool(const Call&)>& matches,
                                    std::size_t before) {
  // Here i stands one above the index tested, so the unsigned counter stops at 0 without wrapping:
  // before = 3 tests 2, 1, 0.
  for (std::size_t i = std::min(before, calls.size()); i > 0; --i)
    if (matches(calls[i - 1])) return i - 1;
  return std::nullopt;
}

std::optional<std::size_t> successReport(const std::vector<Call>& calls) {
  return firstCall(calls, [](const Call& call) {
    // The whole phrase has to lie in the text of a single fwrite call.
    return call.is("fwrite") && call.field("fd") == "1" &&
           call.field("text").find("1 file(s) copied") != std::string::npos;
  });
}

std::string unflushedChange(const std::vector<Call>& calls, ino_t file, std::size_t before) {
  std::optional<std::size_t> change = lastCall(
      calls, [file](const Call& call) { return call.onFile(file) && changesFile(call); }, before);
  if (!change) return "no change of the file before call " + std::to_string(before);
  // The search starts just after the last change, so an earlier flush does not count; with a
  // change at 4 and before = 9, a flush must lie at 5 to 8.
  std::optional<std::size_t> flush = firstCall(
      calls, [file](const Call& call) { return call.onFile(file) && isFlush(call); }, *change + 1);
  if (!flush || *flush >= before)
    return "call " + std::to_string(*change) + " changes the file, and no flush of it follows " +
           "before call " + std::to_string(before);
  return "";
}

std::string shownCalls(const std::vector<Call>& calls) {
  std::string shown;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const Call& call = calls[i];
    // The leading number is the index that unflushedChange names in its messages.
    shown += std::to_string(i) + ": " + call.name + (call.ok ? " ok " : " failed ") + call.kind +
             ":" + std::to_string(call.inode);
    for (const auto& [key, value] : call.fields)
      shown += " " + key + (value.empty() ? "" : "=" + printable(value));
    shown += "\n";
  }
  return shown;
}

ino_t inodeOf(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

RunOptions CallLog::options(RunOptions options, std::optional<long long> corruptAt,
                            const std::string& alsoPreload) const {
#ifdef KELVOMA_CALL_SHIM
  std::string preload = std::string("LD_PRELOAD=") + KELVOMA_CALL_SHIM;
  if (!alsoPreload.empty()) preload += ":" + alsoPreload;
  options.withEnv(preload);
#else
  (void)alsoPreload;
#endif
  options.withEnv("KELVOMA_CALL_LOG=" + path_);
  if (corruptAt) options.withEnv("KELVOMA_CORRUPT_AT=" + std::to_string(*corruptAt));
  return options;
}

std::vector<Call> CallLog::calls() const { return parseCalls(readFile(path_)); }

bool haveCallShim() {
#ifdef KELVOMA_CALL_SHIM
  return true;
#else
  return false;
#endif
}

}  // namespace kelvoma::command::testing
