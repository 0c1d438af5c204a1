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

void Runtime::tellErrors(ErrorNumber error, bool fromPrinter) {
  std::string line = "kelvoma: ";
  if (fromPrinter) {
    line += "printer: ";
  } else if (!errorSubject_.empty()) {
    // Standard error may be a file, a pipe or another terminal, in a
    // character set kelvoma does not know: every byte of 128 and above is
    // shown by its value.
    line += visibleBytes(errorSubject_, false);
    line += ": ";
  }
  line += messageText(error);
  line += " (error " + std::to_string(error) + ")\n";
  platform_.errors.write(line);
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
  // of a failure whose report went elsewhere, or a hint at a quiet end.
  if (end.kind == EndOfRun::Kind::error && !console_.stdoutIsConsole())
    tellErrors(end.error, fromPrinter);
  if (end.kind == EndOfRun::Kind::normal && !interpreterRan_ && !quietEndHint_.empty())
    platform_.errors.write(quietEndHint_);
  return status;
}

}  // namespace kelvoma
