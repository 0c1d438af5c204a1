#include "runtime/runtime.h"

#include <new>
#include <string>

#include "common/visible_bytes.h"

namespace kelvoma {
namespace {

constexpr std::string_view kKeyPrompt = "Hit any key to return to system";
constexpr std::string_view kBreakText = "*Break*";
constexpr int kKeyPromptPauseMs = 200;

}  // namespace

Runtime::Runtime(platform::Platform& platform)
    : platform_(platform),
      printer_(platform.printer, site_),
      console_(platform.facts, platform.display, platform.output, printer_),
      watch_(platform.signals, platform.keyboard, console_),
      files_(platform.files, watch_) {}

int Runtime::run(const std::function<void()>& mainSequence,
                 const std::function<void()>& closeChannels) {
  // The terminal's settings are noted, then echo goes off for the run.
  platform_.settings.note();
  platform_.settings.applyRunning();
  EndOfRun end;
  try {
    mainSequence();
  } catch (const EndOfRun& caught) {
    end = caught;
  } catch (const std::bad_alloc&) {
    end = EndOfRun{EndOfRun::Kind::error, kOutOfMemory};
  }
  return finish(end, closeChannels);
}

void Runtime::writeLineEnd() {
  platform_.output.write("\r\n");
  console_.stepRow();
}

void Runtime::writeText(std::string_view text) {
  platform_.output.write(text);
  // On the display the text wraps at the terminal's width (a line that just
  // fills a row does not: the line end that follows goes to the next row).
  // The logical cursor follows each wrap down a row, so that what comes
  // next, and the shell's prompt after the end, starts below the text. Only
  // line ends follow, so the column it ends at is not kept.
  const int columns = platform_.facts.columns;
  if (!console_.stdoutIsConsole() || text.empty() || columns <= 0) return;
  const int wraps = (console_.column() - 1 + static_cast<int>(text.size()) - 1) / columns;
  for (int wrap = 0; wrap < wraps; ++wrap) console_.stepRow();
}

void Runtime::writeReportLine(std::string_view text) {
  writeLineEnd();
  writeText(text);
  writeLineEnd();
}

void Runtime::keyPrompt() {
  writeLineEnd();
  writeText(kKeyPrompt);
  platform_.clock.pause(kKeyPromptPauseMs);
  platform_.keyboard.discardTypeAhead();
  platform_.keyboard.waitForKey();
  writeLineEnd();
}

namespace {

// Standard error may be a file, a pipe or another terminal, in a character
// set kelvoma does not know: every byte of 128 and above is shown by its
// value, and no byte can drive a terminal.
std::string shown(std::string_view bytes) { return visibleBytes(bytes, false); }

}  // namespace

void Runtime::tellErrors(const EndOfRun& end, bool fromPrinter) {
  std::string line = "kelvoma: ";
  switch (end.kind) {
    case EndOfRun::Kind::normal:
      if (!directory_.empty()) line += shown(directory_) + ": ";
      line += shown(command_) + ": " + shown(failure_);
      line += " (status " + std::to_string(kInterpreterFailedExitStatus) + ")\n";
      break;
    case EndOfRun::Kind::error:
      // Memory is the program's own: no file is to blame.
      if (fromPrinter) {
        line += "printer: ";
      } else if (!errorSubject_.empty() && end.error != kOutOfMemory &&
                 end.error != kOutOfStringSpace) {
        line += shown(errorSubject_) + ": ";
      }
      line += messageText(end.error);
      line += " (error " + std::to_string(end.error) + ")\n";
      break;
    case EndOfRun::Kind::breakKey:
      line += "interrupted (status " + std::to_string(kBreakExitStatus) + ")\n";
      break;
  }
  platform_.errors.write(line);
}

/// The spooler's words on a job it refused, a line each, after the
/// terminal is put back: they say what to mend (no default destination, a
/// queue that takes no jobs), which the error's report cannot.
void Runtime::tellSpoolerWords() {
  std::string words = printer_.refusal();
  std::size_t start = 0;
  while (start < words.size()) {
    std::size_t end = words.find('\n', start);
    if (end == std::string::npos) end = words.size();
    std::string_view line = std::string_view(words).substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty()) platform_.errors.write(shown(line) + "\n");
    start = end + 1;
  }
}

int Runtime::finish(EndOfRun end, const std::function<void()>& closeChannels) {
  platform_.display.flush();
  // The spooler takes the echo as one job when it is handed over: one that
  // it refuses fails the run, reported at the statement that echoed last.
  bool fromPrinter = end.kind == EndOfRun::Kind::error && printer_.failed();
  if (ErrorNumber printed = printer_.close(); printed != 0 && end.kind == EndOfRun::Kind::normal) {
    end = EndOfRun{EndOfRun::Kind::error, printed};
    site_ = printer_.echoSite();
    fromPrinter = true;
  }
  int status = 0;
  switch (end.kind) {
    case EndOfRun::Kind::normal:
      if (interpreterFailed_) status = kInterpreterFailedExitStatus;
      break;
    case EndOfRun::Kind::error:
      writeReportLine(errorReportLine(end.error, kCodeGroup, site()));
      status = end.error;
      break;
    case EndOfRun::Kind::breakKey:
      if (platform_.facts.hasDisplay) platform_.keyboard.discardTypeAhead();
      writeText(kBreakText);
      status = kBreakExitStatus;
      break;
  }
  closeChannels();
  bool prompts = end.kind == EndOfRun::Kind::error || end.kind == EndOfRun::Kind::breakKey;
  if (prompts && console_.stdinIsConsole() && console_.stdoutIsConsole())
    keyPrompt();
  else if (end.kind == EndOfRun::Kind::breakKey && console_.stdoutIsConsole())
    writeLineEnd();  // the shell's prompt goes below "*Break*", not over it
  console_.restoreConsole();
  watch_.withdraw();
  platform_.settings.putBack();
  // Standard error, with the terminal back as the user had it: the reason
  // of an end whose report went elsewhere, the spooler's words on a job it
  // refused (also under a report on the screen), and a hint on how the list
  // was likely misread, whatever the end.
  const bool abnormal = end.kind != EndOfRun::Kind::normal || interpreterFailed_;
  if (abnormal && !console_.stdoutIsConsole()) tellErrors(end, fromPrinter);
  if (fromPrinter) tellSpoolerWords();
  if (!listHint_.empty()) platform_.errors.write(listHint_);
  return status;
}

}  // namespace kelvoma
