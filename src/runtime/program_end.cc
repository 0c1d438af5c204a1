// The error report, the key prompt and the ends of the program.
#include <array>
#include <cstdio>
#include <new>

#include "runtime/runtime.h"

namespace kelvoma {
namespace {

struct Message {
  ErrorNumber number;
  std::string_view text;
};

constexpr std::array kMessages{
    Message{5, "Illegal function call"},   Message{6, "Overflow"},
    Message{7, "Out of memory"},           Message{11, "Division by zero"},
    Message{13, "Type mismatch"},          Message{14, "Out of string space"},
    Message{24, "Device timeout"},         Message{25, "Device fault"},
    Message{27, "Out of paper"},           Message{52, "Bad file name or number"},
    Message{53, "File not found"},         Message{55, "File already open"},
    Message{57, "Device I/O error"},       Message{62, "Input past end of file"},
    Message{68, "Device unavailable"},     Message{70, "Permission denied"},
    Message{71, "Disk not ready"},         Message{72, "Disk-media error"},
    Message{75, "Path/File access error"}, Message{76, "Path not found"},
};

constexpr std::string_view kKeyPrompt = "Hit any key to return to system";
constexpr std::string_view kBreakText = "*Break*";
constexpr int kKeyPromptPauseMs = 200;

}  // namespace

[[noreturn]] void raiseError(ErrorNumber number) { throw EndOfRun{EndOfRun::Kind::error, number}; }

// The error number stays 0 here, since the fatal end takes its text from the third field and its
// status from a constant.
[[noreturn]] void raiseFatal(FatalError error) { throw EndOfRun{EndOfRun::Kind::fatal, 0, error}; }

[[noreturn]] void endProgram() { throw EndOfRun{EndOfRun::Kind::normal}; }

std::string_view messageText(ErrorNumber number) {
  for (const Message& message : kMessages)
    if (message.number == number) return message.text;
  return "Unprintable error";
}

std::string_view fatalText(FatalError error) {
  switch (error) {
    case FatalError::requiresNewerSystem:
      return "Requires DOS 2.10 or later";
    case FatalError::memoryArenaDamaged:
      return "DOS memory-arena error";
    case FatalError::farHeapCorrupt:
      return "Far heap corrupt";
  }
  // Reached only by a value outside the listed enumerators; it keeps the function from running off
  // its end without a result.
  return "Far heap corrupt";
}

// The location is zero-padded to a fixed width, so groups 0x1000 and 0x2F print as "1000:002F".
std::string errorReportLine(ErrorNumber number, std::uint16_t codeGroup, std::uint16_t pointGroup) {
  char location[10];
  std::snprintf(location, sizeof location, "%04X:%04X", codeGroup, pointGroup);
  std::string line(messageText(number));
  line += " in line No line number in module KELVOMA  at address ";
  line += location;
  return line;
}

Runtime::Runtime(platform::Platform& platform)
    : platform_(platform),
      console_(platform.facts, platform.display, platform.output, platform.printer),
      watch_(platform.signals, platform.keyboard, console_) {}

int Runtime::run(const std::function<void()>& mainSequence,
                 const std::function<void()>& closeChannels) {
  // The terminal's settings are noted, then echo goes off for the run.
  platform_.settings.note();
  platform_.settings.applyRunning();
  // Starts as the normal kind, so a main sequence that simply returns ends the same way as one
  // that calls endProgram().
  EndOfRun end;
  try {
    mainSequence();
  } catch (const EndOfRun& caught) {
    end = caught;
  } catch (const std::bad_alloc&) {
    // A failed allocation anywhere in the main sequence is reported like a raised out-of-memory
    // error, at the call site noted last.
    end = EndOfRun{EndOfRun::Kind::error, kOutOfMemory};
  }
  // Runs outside the try block: an EndOfRun thrown during the end steps is not caught here.
  return finish(end, closeChannels);
}

// The bytes go straight to the output, past the console object, so its row must be stepped by hand
// to stay in line with the screen.
void Runtime::writeLineEnd() {
  platform_.output.write("\r\n");
  console_.stepRow();
}

void Runtime::writeReportLine(std::string_view text) {
  writeLineEnd();
  platform_.output.write(text);
  writeLineEnd();
}

void Runtime::keyPrompt() {
  writeLineEnd();
  platform_.output.write(kKeyPrompt);
  platform_.clock.pause(kKeyPromptPauseMs);
  // Comes after the pause so that keys typed before or during those 200 ms do not answer the
  // prompt; only a later key does.
  platform_.keyboard.discardTypeAhead();
  platform_.keyboard.waitForKey();
  writeLineEnd();
}

// Carries out the end in a fixed order: the message first, then the channels, the prompt, and last
// the console, the watch, the settings and the printer. The prompt needs the running settings,
// with line input off, so that a single key is enough without Enter.
int Runtime::finish(const EndOfRun& end, const std::function<void()>& closeChannels) {
  // Output held by the display goes out first, because the report below is written directly to the
  // output and could otherwise overtake it.
  platform_.display.flush();
  int status = 0;
  switch (end.kind) {
    case EndOfRun::Kind::normal:
      break;
    case EndOfRun::Kind::error:
      writeReportLine(errorReportLine(end.error, kCodeGroup, site()));
      // The error number doubles as the exit status: error 53 prints "File not found" in the
      // report and exits with 53.
      status = end.error;
      break;
    case EndOfRun::Kind::fatal:
      writeReportLine(fatalText(end.fatal));
      status = kFatalExitStatus;
      break;
    case EndOfRun::Kind::breakKey:
      if (platform_.facts.hasDisplay) platform_.keyboard.discardTypeAhead();
      platform_.output.write(kBreakText);
      status = kBreakExitStatus;
      break;
  }
  // Done before the prompt, so files are not held open while it waits for a key.
  closeChannels();
  bool prompts = end.kind == EndOfRun::Kind::error || end.kind == EndOfRun::Kind::breakKey;
  // Both ends must be the console: with input or output redirected, the run finishes without
  // waiting. Normal and fatal ends skip the prompt as well.
  if (prompts && console_.stdinIsConsole() && console_.stdoutIsConsole()) keyPrompt();
  console_.restoreConsole();
  watch_.withdraw();
  // Follows the prompt and the withdrawal of the watch, so the terminal keeps its running mode for
  // as long as keys are still read here.
  platform_.settings.putBack();
  platform_.printer.close();
  return status;
}

}  // namespace kelvoma
