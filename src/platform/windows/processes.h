// Starting the command interpreter on Windows: CreateProcessW with a
// command line built so that the interpreter gets "/C" and the command
// exactly as they are (interpreterCommandLine), the program's own
// environment and standard handles, and the console shared; waited for
// with the console's Ctrl+C and Ctrl+Break left to the interpreter.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/processes.h"

namespace kelvoma::platform {

class WindowsProcesses : public Processes {
 public:
  /// The entries with their names in upper case: Windows matches names
  /// without regard to case ("ComSpec" is COMSPEC), and DOS kept them in
  /// upper case. Values are as they are, in UTF-8.
  std::vector<std::string> environment() override;
  /// There is no bundled interpreter on Windows: the system's own cmd.exe
  /// from the system directory.
  std::string bundledInterpreterPath() override;
  /// The interpreter failed when its exit code (GetExitCodeProcess) is not
  /// 0, or when the wait for it fails. A command that cmd.exe would run as
  /// more than one ('&', "&&" or "||" outside quotes, after its variables)
  /// is not handed over: it cannot start, error 5, as DOS's interpreter had
  /// no second command on a line.
  RunResult runAndWait(const std::string& path, const std::vector<std::string>& arguments) override;
};

/// The value of the environment variable `name` (its bytes in the OEM code
/// page, as the list's), or none when it is not set.
std::optional<std::string> environmentValue(std::string_view name);

/// The command line for `path` (UTF-8) with `arguments` (bytes in the OEM
/// code page): the path in double quotes, then each argument after one
/// blank, unchanged. The interpreter parses its own command line, so the
/// command is never quoted, split or escaped here.
std::wstring interpreterCommandLine(const std::string& path,
                                    const std::vector<std::string>& arguments);

}  // namespace kelvoma::platform
