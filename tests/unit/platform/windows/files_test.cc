// The list file through CreateFileW: names without regard to case, reads to
// the end, and the error numbers of what cannot be opened or read.
#include "platform/windows/files.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "scratch_directory.h"

namespace kelvoma::platform {
namespace {

using testing::ScratchDirectory;

// Runs WindowsFiles on real files in a ScratchDirectory, which each test makes first because the
// names it opens are relative. A handle from openForReading goes to read until the count is 0, and
// then to close. readAll is that loop.
std::string readAll(WindowsFiles& files, int handle) {
  std::string all;
  std::array<std::uint8_t, 7> block{};  // small blocks: several reads
  for (;;) {
    ReadResult got = files.read(handle, block);
    EXPECT_EQ(got.error, 0);
    // EXPECT_EQ only records a failure, so the error is tested here as well; otherwise a failing
    // read could repeat forever.
    if (got.count == 0 || got.error != 0) return all;
    all.append(reinterpret_cast<const char*>(block.data()), got.count);
  }
}

TEST(WindowsFiles, OpensTheListWhateverTheCaseOfItsNameAndReadsItToTheEnd) {
  ScratchDirectory scratch;
  // The list is 37 bytes: five blocks of 7, one of 2, then the empty read that ends the loop. The
  // closing 0x1a must come back as data.
  const std::string list = "3\r\nA.SCR\r\nB.SCR\r\nC.SCR\r\nSCREEN.DAT\r\n\x1a";
  scratch.write("KELVOMA.CFG", list);
  WindowsFiles files;
  OpenResult opened = files.openForReading("kelvoma.cfg");
  ASSERT_EQ(opened.error, 0);
  EXPECT_EQ(readAll(files, opened.handle), list);
  EXPECT_EQ(files.close(opened.handle), 0);
  EXPECT_NE(files.close(opened.handle), 0) << "a closed handle stays closed";
}

TEST(WindowsFiles, HandlesAreReusedAfterAClose) {
  ScratchDirectory scratch;
  scratch.write("kelvoma.cfg", "0\r\n");
  WindowsFiles files;
  OpenResult first = files.openForReading("kelvoma.cfg");
  OpenResult second = files.openForReading("kelvoma.cfg");
  ASSERT_EQ(first.error, 0);
  ASSERT_EQ(second.error, 0);
  EXPECT_NE(first.handle, second.handle);
  EXPECT_EQ(files.close(first.handle), 0);
  OpenResult third = files.openForReading("kelvoma.cfg");
  // The freed number is given out again while second stays open, and second must still read its
  // own file.
  EXPECT_EQ(third.handle, first.handle);
  EXPECT_EQ(readAll(files, second.handle), "0\r\n");
}

TEST(WindowsFiles, WhatCannotBeOpenedOrReadGivesItsErrorNumber) {
  ScratchDirectory scratch;
  WindowsFiles files;
  EXPECT_EQ(files.openForReading("kelvoma.cfg").error, kFileNotFound);
  EXPECT_EQ(files.openForReading("nowhere\\kelvoma.cfg").error, kPathNotFound);

  // A directory of the list's name opens and fails at the first read.
  std::filesystem::create_directory(scratch.path() / "kelvoma.cfg");
  OpenResult directory = files.openForReading("kelvoma.cfg");
  ASSERT_EQ(directory.error, 0);
  std::array<std::uint8_t, 16> block{};
  EXPECT_EQ(files.read(directory.handle, block).error, kPathFileAccessError);
  EXPECT_EQ(files.close(directory.handle), 0);
  // A closed handle gives an error number too.
  EXPECT_EQ(files.read(directory.handle, block).error, kPathFileAccessError);
}

}  // namespace
}  // namespace kelvoma::platform
