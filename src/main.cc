// kelvoma: puts a randomly chosen screen file from kelvoma.cfg in place.
// Without arguments it makes its run; the options of arguments.h ask for the
// usage text, the version or a check of the list, none of which touches the
// terminal.
#include <string>
#include <string_view>
#include <vector>

#include "common/visible_bytes.h"
#include "picker/arguments.h"
#include "picker/list_check.h"
#include "picker/main_sequence.h"
#include "runtime/errors.h"
#ifdef _WIN32
#include "platform/windows/copy_preview.h"
#include "platform/windows/files.h"
#include "platform/windows/processes.h"
#include "platform/windows/standard_stream.h"
#include "platform/windows/windows_platform.h"
#else
#include "platform/posix/copy_preview.h"
#include "platform/posix/files.h"
#include "platform/posix/foreground.h"
#include "platform/posix/locale_glyphs.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/processes.h"
#include "platform/posix/standard_descriptors.h"
#include "platform/posix/standard_stream.h"
#endif

namespace {

#ifdef _WIN32
using Stream = kelvoma::platform::WindowsStream;
using SystemFiles = kelvoma::platform::WindowsFiles;
using SystemCopyPreviewer = kelvoma::platform::WindowsCopyPreviewer;
using SystemProcesses = kelvoma::platform::WindowsProcesses;
constexpr Stream::Which kOutput = Stream::Which::output;
constexpr Stream::Which kErrors = Stream::Which::errors;
bool outputTakesUtf8() { return kelvoma::platform::consoleOutputIsUtf8(); }
#else
using Stream = kelvoma::platform::PosixStream;
using SystemFiles = kelvoma::platform::PosixFiles;
using SystemCopyPreviewer = kelvoma::platform::PosixCopyPreviewer;
using SystemProcesses = kelvoma::platform::PosixProcesses;
constexpr int kOutput = 1;
constexpr int kErrors = 2;
bool outputTakesUtf8() { return kelvoma::platform::localeIsUtf8(); }
#endif

/// -C DIR: the run or the check works in DIR from here on. 0, or the error
/// number the program ends with, its line written to standard error.
int enterDirectoryOf(const kelvoma::Invocation& invocation) {
  using Action = kelvoma::Invocation::Action;
  if (!invocation.directory ||
      (invocation.action != Action::run && invocation.action != Action::check))
    return 0;
  kelvoma::platform::ErrorNumber error = kelvoma::platform::enterDirectory(*invocation.directory);
  if (error == 0) return 0;
  Stream errors(kErrors);
  errors.write("kelvoma: " + kelvoma::visibleBytes(*invocation.directory, false) + ": " +
               std::string(kelvoma::messageText(error)) + " (error " + std::to_string(error) +
               ")\n");
  return error;
}

/// Everything but the run: each answer goes to standard output, a usage
/// error to standard error.
int answer(const kelvoma::Invocation& invocation, const char* programPath) {
  using Action = kelvoma::Invocation::Action;
  Stream output(kOutput);
  Stream errors(kErrors);
  int status = 0;
  switch (invocation.action) {
    case Action::help:
      output.write(kelvoma::usageText());
      break;
    case Action::version:
      output.write(kelvoma::versionText());
      break;
    case Action::usageError:
      errors.write(invocation.problem + "\n");
      errors.write(kelvoma::kTryHelp);
      return kelvoma::kUsageExitStatus;
    case Action::check: {
      SystemFiles files;
      SystemCopyPreviewer copies;
#ifdef _WIN32
      (void)programPath;
      SystemProcesses processes;
#else
      SystemProcesses processes(programPath);
#endif
      kelvoma::ListCheckServices services{
          files, output, copies, outputTakesUtf8(), &processes, invocation.directory.value_or("")};
      status = kelvoma::checkList(services, invocation.at);
      break;
    }
    case Action::run:
      break;
  }
  // What was asked for did not reach standard output: not a success.
  if (output.failed()) {
    errors.write("kelvoma: standard output: write failed\n");
    return kelvoma::platform::kDeviceIoError;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  kelvoma::Invocation invocation = kelvoma::parseArguments(arguments, outputTakesUtf8());
#ifdef _WIN32
  const char* programPath = nullptr;
#else
  // Found before -C leaves the directory a relative argv[0] is relative to:
  // the bundled interpreter stands beside it.
  const std::string programFile = kelvoma::platform::programFile(argc > 0 ? argv[0] : nullptr);
  const char* programPath = programFile.c_str();
#endif
  if (int error = enterDirectoryOf(invocation); error != 0) return error;
  if (invocation.action != kelvoma::Invocation::Action::run) return answer(invocation, programPath);

#ifdef _WIN32
  kelvoma::platform::WindowsPlatform system;
#else
  // Before the run opens anything: a closed standard descriptor would be
  // taken by the terminal or the list, and the interpreter would start
  // without it. (An answer above to a closed standard output fails, as it
  // should: what was asked for was not written.)
  kelvoma::platform::openClosedStandardDescriptors();
  // A `kelvoma &` of a job-control shell stops here until it is brought to
  // the foreground; a group that cannot get there runs as without a
  // terminal (PosixTerminal finds it so).
  kelvoma::platform::waitForTheForeground();
  kelvoma::platform::PosixPlatform system(programPath);
  // The terminal's foreground for kelvoma's own process group while it
  // runs, taken once the end guard is in place; handed back when
  // `foreground` goes, after the run has ended and put the terminal back.
  kelvoma::platform::ForegroundHold foreground;
#endif
  return kelvoma::runKelvoma(system.platform(), invocation.directory.value_or(""));
}
