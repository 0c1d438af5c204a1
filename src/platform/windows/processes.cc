#include "platform/windows/processes.h"

#include <windows.h>

#include <string>

#include "common/cmd_operators.h"
#include "platform/windows/cmd_copy_line.h"
#include "platform/windows/error_table.h"
#include "platform/windows/signals.h"
#include "platform/windows/wide_text.h"

namespace kelvoma::platform {

std::optional<std::string> environmentValue(std::string_view name) {
  std::wstring wideName = wideFromOem(name);
  DWORD length = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (length == 0) return std::nullopt;
  std::wstring value(length, L'\0');
  if (GetEnvironmentVariableW(wideName.c_str(), value.data(), length) >= length)
    return std::nullopt;
  value.resize(length - 1);
  return oemFromWide(value);
}

std::vector<std::string> WindowsProcesses::environment() {
  std::vector<std::string> entries;
  wchar_t* block = GetEnvironmentStringsW();
  if (!block) return entries;
  // The block is a run of null-terminated strings closed by an empty one.
  for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
    std::string text = utf8FromWide(entry);
    // Names such as "=C:" (a drive's directory) start with '='.
    std::size_t equals = text.find('=', 1);
    // Only a to z before the equals sign change: "ComSpec=C:\x" becomes "COMSPEC=C:\x". In
    // "=C:=C:\dir" the search from 1 finds the sign at 3, not the leading one.
    for (std::size_t at = 0; at < equals && at < text.size(); ++at)
      if (text[at] >= 'a' && text[at] <= 'z') text[at] = static_cast<char>(text[at] - 'a' + 'A');
    entries.push_back(std::move(text));
  }
  FreeEnvironmentStringsW(block);
  return entries;
}

std::string WindowsProcesses::bundledInterpreterPath() {
  wchar_t directory[MAX_PATH];
  UINT length = GetSystemDirectoryW(directory, MAX_PATH);
  // On success the length leaves out the null; a value of MAX_PATH or more means the buffer was
  // too small and holds no usable path.
  if (length == 0 || length >= MAX_PATH) return "C:\\Windows\\System32\\cmd.exe";
  return utf8FromWide(std::wstring(directory, length) + L"\\cmd.exe");
}

std::wstring interpreterCommandLine(const std::string& path,
                                    const std::vector<std::string>& arguments) {
  std::wstring line = L"\"" + wideFromUtf8(path) + L"\"";
  // For "C:\x\cmd.exe" with /C and dir the line reads "C:\x\cmd.exe" /C dir, with quotes around
  // the path alone.
  for (const std::string& argument : arguments) line += L" " + wideFromOem(argument);
  return line;
}

RunResult WindowsProcesses::runAndWait(const std::string& path,
                                       const std::vector<std::string>& arguments) {
  if (arguments.size() == 2 &&
      holdsCmdSeparator(expandCmdVariables(arguments[1], environmentValue)))
    return {kIllegalFunctionCall, false};
  std::wstring application = wideFromUtf8(path);
  std::wstring line = interpreterCommandLine(path, arguments);
  // The interpreter gets the program's standard handles (a redirected
  // output goes on into the same file), and no other handle: the list file
  // and the console devices kelvoma opened are not inheritable.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE standard : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
    if (standard && standard != INVALID_HANDLE_VALUE)
      SetHandleInformation(standard, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  PROCESS_INFORMATION child{};
  controlHandlerInterpreterRuns(true);
  BOOL started = CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                nullptr, nullptr, &startup, &child);
  DWORD failure = started ? 0 : GetLastError();
  RunResult result;
  if (started) {
    CloseHandle(child.hThread);
    DWORD exitCode = 0;
    const bool ended = WaitForSingleObject(child.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(child.hProcess, &exitCode);
    result.failed = !ended || exitCode != 0;
    if (result.failed)
      result.reason = ended ? "the interpreter ended with status " + std::to_string(exitCode)
                            : "the interpreter failed";
    CloseHandle(child.hProcess);
  } else {
    result.startError = startErrorNumber(failure);
  }
  controlHandlerInterpreterRuns(false);
  return result;
}

}  // namespace kelvoma::platform
