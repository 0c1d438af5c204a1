// The command interpreter on Windows: the command line it is given, the
// environment it is found in, and real runs of the system's cmd.exe.
#include "platform/windows/processes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "scratch_directory.h"

namespace kelvoma::platform {
namespace {

using testing::ScratchDirectory;

// Begins with the plain string building of interpreterCommandLine and goes on to WindowsProcesses
// on the live system. In a RunResult, startError tells that the program never started, and failed
// that it ran and ended with a non-zero exit code. Tests whose commands use files make a
// ScratchDirectory first, because the started cmd.exe works in the current directory.
TEST(InterpreterCommandLine, CarriesTheCommandUnchanged) {
  struct Case {
    std::vector<std::string> arguments;
    std::wstring line;
  };
  // Only the interpreter's path is quoted. The arguments follow with one blank before each and
  // nothing escaped, so an argument with a leading blank shows two blanks after /C.
  const Case cases[] = {
      {{}, L"\"C:\\W\\cmd.exe\""},
      {{"/C", "copy A.SCR SCREEN.DAT"}, L"\"C:\\W\\cmd.exe\" /C copy A.SCR SCREEN.DAT"},
      {{"/C", "copy \"A B.SCR\"  X\\\" %PATH% ^& | >"},
       L"\"C:\\W\\cmd.exe\" /C copy \"A B.SCR\"  X\\\" %PATH% ^& | >"},
      {{"/C", " leading and trailing blanks "},
       L"\"C:\\W\\cmd.exe\" /C  leading and trailing blanks "},
      {{"/C", "copy \x81.SCR"}, L"\"C:\\W\\cmd.exe\" /C copy \u00fc.SCR"},  // OEM 437
  };
  for (const Case& c : cases) {
    // Byte 0x81 is this letter only in some code pages, so the row runs under 437 alone. Position
    // 5 is just behind "copy ", and the size test keeps the empty argument list from being
    // indexed.
    if (GetOEMCP() != 437 && c.arguments.size() == 2 && c.arguments[1].find('\x81') == 5) continue;
    EXPECT_EQ(interpreterCommandLine("C:\\W\\cmd.exe", c.arguments), c.line);
  }
}

TEST(WindowsProcesses, EnvironmentNamesComeInUpperCaseWithTheirValuesAsTheyAre) {
  // The value has a second equals sign and mixed case, so upper-casing has to end at the first
  // one.
  SetEnvironmentVariableW(L"KelvomaTest", L"Mixed Case=Value");
  WindowsProcesses processes;
  std::vector<std::string> entries = processes.environment();
  EXPECT_NE(std::find(entries.begin(), entries.end(), "KELVOMATEST=Mixed Case=Value"),
            entries.end());
  SetEnvironmentVariableW(L"KelvomaTest", nullptr);
}

TEST(WindowsProcesses, TheDefaultInterpreterIsCmdInTheSystemDirectory) {
  WindowsProcesses processes;
  wchar_t directory[MAX_PATH];
  UINT length = GetSystemDirectoryW(directory, MAX_PATH);
  std::wstring expected = std::wstring(directory, length) + L"\\cmd.exe";
  std::string path = processes.bundledInterpreterPath();
  // Widens char by char, which matches for an ASCII path.
  EXPECT_EQ(std::wstring(path.begin(), path.end()), expected);
  EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(WindowsProcesses, CmdGetsQuotesAndBlanksOfTheCommandAsTheyAre) {
  ScratchDirectory scratch;
  scratch.write("A B.SCR", "screen");
  WindowsProcesses processes;
  const std::string cmd = processes.bundledInterpreterPath();
  RunResult copied = processes.runAndWait(cmd, {"/C", "copy \"A B.SCR\" SCREEN.DAT >NUL"});
  EXPECT_EQ(copied.startError, 0);
  EXPECT_FALSE(copied.failed);
  EXPECT_EQ(scratch.read("SCREEN.DAT"), "screen");
  // Two blanks and the quotes must reach echo untouched.
  EXPECT_EQ(processes.runAndWait(cmd, {"/C", "echo x \"y  z\">said.txt"}).startError, 0);
  EXPECT_EQ(scratch.read("said.txt"), "x \"y  z\"\r\n");
}

// The exit code tells a failed copy: the normal end then exits 3.
TEST(WindowsProcesses, AnInterpreterEndingWithAnExitCodeOtherThanZeroFailed) {
  ScratchDirectory scratch;
  WindowsProcesses processes;
  const std::string cmd = processes.bundledInterpreterPath();
  const struct {
    const char* command;
    bool failed;
  } cases[] = {
      {"copy MISSING.SCR SCREEN.DAT >NUL 2>NUL", true},
      {"exit 7", true},
      {"exit 0", false},
  };
  for (const auto& c : cases) {
    RunResult run = processes.runAndWait(cmd, {"/C", c.command});
    EXPECT_EQ(run.startError, 0) << c.command;
    EXPECT_EQ(run.failed, c.failed) << c.command;
  }
}

TEST(WindowsProcesses, AnInterpreterThatCannotStartGivesIllegalFunctionCall) {
  ScratchDirectory scratch;
  WindowsProcesses processes;
  EXPECT_EQ(processes.runAndWait("C:\\no\\such\\interpreter.exe", {"/C", "copy A B"}).startError,
            kIllegalFunctionCall);
  scratch.write("notaprogram.exe", "text");
  // This file exists but is no program, another cause than the missing path above with the same
  // number expected. failed stays false, as nothing ran.
  RunResult notAProgram = processes.runAndWait((scratch.path() / "notaprogram.exe").string(), {});
  EXPECT_EQ(notAProgram.startError, kIllegalFunctionCall);
  EXPECT_FALSE(notAProgram.failed);
}

}  // namespace
}  // namespace kelvoma::platform
