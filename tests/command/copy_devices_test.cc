// Where a copy writes when a replace is not the answer: DOS device names
// (NUL discards, CON is standard output, PRN and LPTn the print spooler, AUX
// and COMn not ready, never a file of that name), the kernel's pseudo-files
// refused as sources, files written in place as cp writes them (a second hard
// link), and append-only directories, which keep every name they are given:
// no temporary file may be left in one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "command_test_support.h"

namespace kelvoma::command {
namespace {

using testing::entriesOf;
using testing::kNoneCopied;
using testing::kOneCopied;
using testing::readFile;
using testing::reportOfChild;
using testing::runLine;
using testing::RunOptions;
using testing::ScratchDir;
using testing::writeFile;

/// A stand-in `lp` in `bin` that keeps what it is given in `printed`.
void fakeSpooler(const ScratchDir& dir) {
  ASSERT_EQ(mkdir((dir / "bin").c_str(), 0755), 0);
  writeFile(dir / "bin/lp", "#!/bin/sh\ncat >> '" + (dir / "printed") + "'\n", 0755);
}

TEST(DosDeviceTest, DestinationsAreDevicesNeverFiles) {
  const struct {
    const char* destination;
    const char* output;  ///< all of standard output
    const char* printed;
  } kCases[] = {
      {"NUL", kOneCopied, ""},
      {"nul.dat", kOneCopied, ""},
      {"SUB\\Nul", kOneCopied, ""},
      {"CON", "new screen        1 file(s) copied\n", ""},
      {"con.txt", "new screen        1 file(s) copied\n", ""},
      {"PRN", kOneCopied, "new screen"},
      {"lpt1.lst", kOneCopied, "new screen"},
      {"LPT3", kOneCopied, "new screen"},
      {"AUX", "Not ready writing device - AUX\n        0 file(s) copied\n", ""},
      {"com1", "Not ready writing device - com1\n        0 file(s) copied\n", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.destination);
    ScratchDir dir;
    fakeSpooler(dir);
    ASSERT_EQ(mkdir((dir / "SUB").c_str(), 0755), 0);
    writeFile(dir / "new.scr", "new screen");
    const std::vector<std::string> before = entriesOf(dir.path());
    testing::RunResult result =
        runLine(std::string("copy new.scr ") + c.destination,
                RunOptions(dir.path()).withEnv("PATH=" + (dir / "bin") + ":/usr/bin:/bin"));
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(readFile(dir / "printed"), c.printed);
    // No file of the device's name, anywhere.
    std::vector<std::string> after = entriesOf(dir.path());
    std::erase(after, "printed");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(entriesOf(dir / "SUB").empty());
  }
}

// No spooler, or one that refuses the job (no default destination, no
// scheduler): the copy is not reported as made.
TEST(DosDeviceTest, PrinterWithoutSpoolerIsNotReady) {
  for (const char* spooler : {"", "#!/bin/sh\n/bin/cat > /dev/null\nexit 1\n"}) {
    SCOPED_TRACE(spooler);
    ScratchDir dir;
    writeFile(dir / "new.scr", "new screen");
    ASSERT_EQ(mkdir((dir / "bin").c_str(), 0755), 0);
    if (*spooler != '\0') writeFile(dir / "bin/lp", spooler, 0755);
    testing::RunResult result =
        runLine("copy new.scr PRN", RunOptions(dir.path()).withEnv("PATH=" + (dir / "bin")));
    EXPECT_EQ(result.output, std::string("Not ready writing device - PRN\n") + kNoneCopied);
    EXPECT_EQ(result.exitCode(), 1);
  }
}

TEST(DosDeviceTest, NulIsAnEmptySourceAndConIsRefused) {
  ScratchDir dir;
  writeFile(dir / "SCREEN.DAT", "old screen");
  EXPECT_EQ(runLine("copy NUL SCREEN.DAT", RunOptions(dir.path())).output, kOneCopied);
  EXPECT_EQ(readFile(dir / "SCREEN.DAT"), "");
  writeFile(dir / "SCREEN.DAT", "old screen");
  EXPECT_EQ(runLine("copy con SCREEN.DAT", RunOptions(dir.path())).output,
            std::string("Cannot copy from a device - con\n") + kNoneCopied);
  EXPECT_EQ(readFile(dir / "SCREEN.DAT"), "old screen");
}

TEST(KernelFilesTest, ProcAndSysAreRefusedAsSources) {
  for (const char* source :
       {"/proc/self/pagemap", "/proc/self/status", "/sys/kernel/uevent_seqnum", "/proc/kmsg"}) {
    SCOPED_TRACE(source);
    ScratchDir dir;
    testing::RunResult result =
        runLine(std::string("copy ") + source + " X.DAT", RunOptions(dir.path()));
    EXPECT_EQ(result.output,
              std::string("Cannot copy from a device - ") + source + "\n" + kNoneCopied);
    EXPECT_TRUE(entriesOf(dir.path()).empty());
  }
}

// Names that only look like devices are files: nothing is printed or discarded.
TEST(DosDeviceTest, NamesNearDevicesAreFiles) {
  for (const char* destination : {"LPT4", "lpt0.lst", "COM5", "NULL.DAT", "CONS", "PRN1"}) {
    SCOPED_TRACE(destination);
    ScratchDir dir;
    fakeSpooler(dir);
    writeFile(dir / "new.scr", "new screen");
    testing::RunResult result =
        runLine(std::string("copy new.scr ") + destination,
                RunOptions(dir.path()).withEnv("PATH=" + (dir / "bin") + ":/usr/bin:/bin"));
    EXPECT_EQ(result.output, kOneCopied);
    EXPECT_EQ(readFile(dir / destination), "new screen");
    EXPECT_EQ(readFile(dir / "printed"), "");
  }
}

// A file with a second name is written in place, as cp writes it: both names
// show the copy.
TEST(InPlaceTest, HardLinkedDestinationIsWrittenInPlace) {
  ScratchDir dir;
  writeFile(dir / "new.scr", "new screen");
  writeFile(dir / "SCREEN.DAT", "old screen, longer than the new one");
  ASSERT_EQ(link((dir / "SCREEN.DAT").c_str(), (dir / "OTHER.DAT").c_str()), 0);
  EXPECT_EQ(runLine("copy new.scr SCREEN.DAT /V", RunOptions(dir.path())).output, kOneCopied);
  EXPECT_EQ(readFile(dir / "SCREEN.DAT"), "new screen");
  EXPECT_EQ(readFile(dir / "OTHER.DAT"), "new screen");
  // A join onto one of its parts would read what it writes.
  EXPECT_EQ(runLine("copy new.scr+SCREEN.DAT OTHER.DAT", RunOptions(dir.path())).output,
            std::string("File cannot be copied onto itself\n") + kNoneCopied);
}

// In an append-only directory (chattr +a, on a tmpfs of a mount namespace of
// its own), with unnamed new files and without: an existing file is written
// in place, a new one made under its own name, and nothing else appears.
TEST(AppendOnlyTest, LeavesNoTemporaryFile) {
#ifdef KELVOMA_PORTABLE
  GTEST_SKIP() << testing::linux_only::kInodeFlags;
#endif
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "with a named temporary file" : "with unnamed files");
#ifndef KELVOMA_NO_UNNAMED_FILES
    if (named) continue;
#endif
    ScratchDir dir;
    writeFile(dir / "new.scr", "new screen");
    ASSERT_EQ(mkdir((dir / "ao").c_str(), 0755), 0);
    RunOptions options(dir.path());
#ifdef KELVOMA_NO_UNNAMED_FILES
    if (named) options.withEnv(std::string("LD_PRELOAD=") + KELVOMA_NO_UNNAMED_FILES);
#endif
    const std::string seen = reportOfChild([&] {
      if (!testing::enterOwnMountNamespace() ||
          mount("kelvoma-ao", (dir / "ao").c_str(), "tmpfs", 0, "size=1m") != 0)
        return std::string("skip");
      writeFile(dir / "ao/SCREEN.DAT", "old screen");
      if (!testing::makeAppendOnly(dir / "ao")) return std::string("skip");
      std::string text = runLine("copy new.scr AO\\SCREEN.DAT", options).output;
      text += runLine("copy new.scr AO\\NEW.DAT", options).output;
      text += readFile(dir / "ao/SCREEN.DAT") + "|" + readFile(dir / "ao/NEW.DAT") + "|";
      for (const std::string& name : entriesOf(dir / "ao")) text += name + " ";
      return text;
    });
    if (seen == "skip") GTEST_SKIP() << "no append-only tmpfs in a mount namespace of its own";
    EXPECT_EQ(seen,
              std::string(kOneCopied) + kOneCopied + "new screen|new screen|NEW.DAT SCREEN.DAT ");
  }
}

}  // namespace
}  // namespace kelvoma::command
