// The run-time services on which the main sequence stands: the console, the
// per-statement check, the command interpreter call and the ends of the
// program. Each statement of the main sequence names its call site, which
// the error report prints as the point group of the location.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "runtime/errors.h"
#include "runtime/keyboard_watch.h"
#include "runtime/text_console.h"

namespace kelvoma {

/// The code group of every error location: the program has one body of code.
inline constexpr std::uint16_t kCodeGroup = 0x1000;

/// The longest command the interpreter call hands on; a longer one is
/// error 5.
inline constexpr std::size_t kMaxCommandLength = 124;

/// The exit status of the break end; the error end exits with the error number.
inline constexpr int kBreakExitStatus = 130;
/// The exit status of the normal end when the interpreter ran and ended with
/// a status other than 0 or by a signal: the copy was not made. Error
/// numbers 2 to 4 are never raised, and 2 is the command line's usage error.
inline constexpr int kInterpreterFailedExitStatus = 3;

/// The printer as the console sees it: notes the statement whose echo went
/// to the printer last, where a job that the spooler refuses when it is
/// handed over at the end is reported, and whether the printer failed.
class EchoPrinter final : public platform::Printer {
 public:
  EchoPrinter(platform::Printer& printer, const std::uint32_t& site)
      : printer_(printer), site_(site) {}
  ErrorNumber write(std::string_view bytes) override {
    echoSite_ = site_;
    ErrorNumber error = printer_.write(bytes);
    if (error != 0) failed_ = true;
    return error;
  }
  ErrorNumber close() override { return printer_.close(); }
  std::string refusal() override { return printer_.refusal(); }
  std::uint32_t echoSite() const { return echoSite_; }
  /// A write to the printer failed: the error that ended the run is its.
  bool failed() const { return failed_; }

 private:
  platform::Printer& printer_;
  const std::uint32_t& site_;
  std::uint32_t echoSite_ = 0;
  bool failed_ = false;
};

/// The interpreter a run starts: the first environment entry that starts
/// with exactly "COMSPEC=", or the bundled interpreter.
struct InterpreterChoice {
  std::string path;
  bool namedByComspec = false;  ///< COMSPEC names it, rather than the bundled one
};
InterpreterChoice interpreterOf(platform::Processes& processes);

class Runtime {
 public:
  explicit Runtime(platform::Platform& platform);

  /// Start-up, the main sequence, and the end it comes to; returns the exit
  /// status. `closeChannels` closes what the main sequence left open.
  int run(const std::function<void()>& mainSequence, const std::function<void()>& closeChannels);

  /// Before each statement: the per-statement check, then the statement's
  /// call site becomes the location of any error it raises.
  void statement(std::uint16_t site) {
    watch_.check();
    site_ = site;
  }
  /// A further call site inside the same statement.
  void enterSite(std::uint16_t site) { site_ = site; }
  /// The file or program the statements from here on work on: an error end
  /// names it in its line on standard error. Empty: the statements work on
  /// no file, and the line names none.
  void setErrorSubject(std::string_view subject) { errorSubject_ = subject; }
  /// -C DIR: the directory the run works in, as given, which the line of a
  /// failed copy names (the copy's names are relative to it).
  void workIn(std::string_view directory) { directory_ = directory; }
  /// A line for standard error on how the list is likely misread (written
  /// on Unix, a byte-order mark): written once, at every end, after the
  /// terminal is put back.
  void hintAtListReading(std::string_view hint) { listHint_ = hint; }

  /// Runs `command` through the command interpreter and waits for it.
  void runThroughInterpreter(std::string_view command);
  /// The interpreter's path: the first environment entry that starts with
  /// exactly "COMSPEC=", or the bundled interpreter.
  std::string interpreterPath();

  TextConsole& console() { return console_; }
  /// The files for the main sequence: key requests are taken during long reads.
  platform::Files& files() { return files_; }
  std::uint16_t site() const { return static_cast<std::uint16_t>(site_); }

 private:
  int finish(EndOfRun end, const std::function<void()>& closeChannels);
  /// Writes text without line ends to standard output at the logical cursor.
  void writeText(std::string_view text);
  void writeReportLine(std::string_view text);
  void writeLineEnd();
  void keyPrompt();
  /// The one line on standard error for an end other than the normal one
  /// whose report cannot be seen on the screen: "kelvoma: SUBJECT: MESSAGE
  /// (error N)", a failed copy's "kelvoma: COMMAND: REASON (status 3)", or
  /// the break's.
  void tellErrors(const EndOfRun& end, bool fromPrinter);
  void tellSpoolerWords();

  platform::Platform& platform_;
  /// The call site of the statement running now: a 16-bit site, held in a
  /// full word.
  std::uint32_t site_ = 0;
  EchoPrinter printer_;
  TextConsole console_;
  KeyboardWatch watch_;
  WatchedFiles files_;
  /// The interpreter ran and failed: the normal end says so in its status.
  bool interpreterFailed_ = false;
  /// The command the interpreter ran, and why it failed.
  std::string command_;
  std::string failure_;
  std::string errorSubject_;
  std::string directory_;
  std::string listHint_;
};

}  // namespace kelvoma
