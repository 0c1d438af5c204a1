// The preview of a copy on a real directory, as kelvoma-command's own plan
// of it: sources found as it finds them (backslashes, any case), the
// commands it refuses with its own messages, and what a copy writes.
#include "platform/posix/copy_preview.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "scratch_directory.h"

namespace kelvoma::platform {
namespace {

void writeFile(const std::string& name, mode_t mode = 0644) {
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  ASSERT_GE(fd, 0) << name;
  ASSERT_EQ(::write(fd, "x", 1), 1);
  ::close(fd);
}

TEST(CopyPreview, FindsNamesAsTheInterpreterDoes) {
  ScratchDirectory scratch("kelvoma-preview");
  ASSERT_EQ(::mkdir("screens", 0755), 0);
  writeFile("screens/noon.scr");
  writeFile("screens/high noon.scr");
  writeFile("SCREEN.DAT");
  // Drive Q is the scratch directory; drive Z is mapped by nothing.
  const std::string here = std::filesystem::current_path();
  ASSERT_EQ(::setenv("KELVOMA_DRIVE_Q", here.c_str(), 1), 0);
  ASSERT_EQ(::unsetenv("KELVOMA_DRIVE_Z"), 0);
  ASSERT_EQ(::mkdir("OUT", 0755), 0);
  ASSERT_EQ(::mkdir("RO", 0755), 0);
  writeFile("RO/SCREEN.DAT");
  writeFile("LOCKED.DAT", 0444);
  ASSERT_EQ(::chmod("RO", 0555), 0);
  const bool root = ::geteuid() == 0;  // root passes every permission check

  using Writes = CopyPreview::Writes;
  // The first fault's message as kelvoma-command prints it ("" for none),
  // and what a copy that runs writes.
  const struct {
    const char* command;
    const char* message;
    Writes writes;
    const char* writesName;  ///< how the written file's path ends
  } kCases[] = {
      {"copy SCREENS\\NOON.SCR SCREEN.DAT", "", Writes::replacesFile, "/SCREEN.DAT"},
      {"copy SCREENS\\NOON.SCR", "", Writes::newFile, "/noon.scr"},
      {"copy SCREENS\\NOON.SCR OUT\\", "", Writes::newFile, "/OUT/noon.scr"},
      {"copy SCREENS\\NOON.SCR OUT", "", Writes::newFile, "/OUT/noon.scr"},
      {"copy SCREENS\\GONE.SCR SCREEN.DAT", "File not found - SCREENS\\GONE.SCR",
       Writes::replacesFile, "/SCREEN.DAT"},
      {"copy SCREENS SCREEN.DAT", "File not found - SCREENS", Writes::replacesFile, "/SCREEN.DAT"},
      {"copy SCREENS\\NOON.SCR NONE\\SCREEN.DAT", "Path not found", Writes::unknown, ""},
      {"copy screens\\NOON.SCR NONE\\", "Path not found", Writes::unknown, ""},
      {"copy SCREENS\\NOON.SCR /dev/null", "", Writes::device, "/dev/null"},
      {"copy SCREENS\\NOON.SCR PIPE", "", Writes::fifo, "/PIPE"},
      {"copy SCREENS\\NOON.SCR RO\\SCREEN.DAT", root ? "" : "Access denied",
       root ? Writes::replacesFile : Writes::unknown, root ? "/RO/SCREEN.DAT" : ""},
      {"copy SCREENS\\NOON.SCR LOCKED.DAT", root ? "" : "Access denied",
       root ? Writes::replacesFile : Writes::unknown, root ? "/LOCKED.DAT" : ""},
      {"copy \"SCREENS\\HIGH NOON.SCR\" SCREEN.DAT", "", Writes::replacesFile, "/SCREEN.DAT"},
      {"copy /b SCREENS\\NOON.SCR SCREEN.DAT /V /Y", "", Writes::replacesFile, "/SCREEN.DAT"},
      {"copy SCREENS\\NOON.SCR+SCREENS\\GONE.SCR SCREEN.DAT", "File not found - SCREENS\\GONE.SCR",
       Writes::replacesFile, "/SCREEN.DAT"},
      {"copy SCREEN.DAT+SCREENS\\NOON.SCR", "", Writes::replacesFile, "/SCREEN.DAT"},
      {"copy Q:\\SCREENS\\NOON.SCR Q:SCREEN.DAT", "", Writes::replacesFile, "/SCREEN.DAT"},
      {"copy Z:\\SCREENS\\NOON.SCR SCREEN.DAT", "Invalid drive specification", Writes::replacesFile,
       "/SCREEN.DAT"},
      {"copy SCREENS\\NOON.SCR Z:\\SCREEN.DAT", "Invalid drive specification", Writes::unknown, ""},
      // The same file by any name.
      {"copy SCREEN.DAT screen.dat", "File cannot be copied onto itself", Writes::unknown, ""},
      {"copy TWIN.DAT HARD.DAT", "File cannot be copied onto itself", Writes::unknown, ""},
      // A file with a second name is written in place.
      {"copy SCREENS\\NOON.SCR HARD.DAT", "", Writes::overwritesFile, "/HARD.DAT"},
      {"copy SCREENS\\NOON.SCR NUL", "", Writes::discards, ""},
      {"copy SCREENS\\NOON.SCR sub\\nul.dat", "", Writes::discards, ""},
      {"copy SCREENS\\NOON.SCR con", "", Writes::standardOutput, ""},
      {"copy SCREENS\\NOON.SCR COM2", "Not ready writing device - COM2", Writes::unknown, ""},
      {"copy NUL SCREEN.DAT", "", Writes::replacesFile, "/SCREEN.DAT"},
      {"copy CON SCREEN.DAT", "Cannot copy from a device - CON", Writes::replacesFile,
       "/SCREEN.DAT"},
      {"copy /proc/self/status SCREEN.DAT", "Cannot copy from a device - /proc/self/status",
       Writes::replacesFile, "/SCREEN.DAT"},
      {"copy SCREEN.DAT LINK.DAT", "File cannot be copied onto itself", Writes::unknown, ""},
      {"copy SCREEN.DAT", "File cannot be copied onto itself", Writes::unknown, ""},
      {"copy SCREENS\\NOON.SCR SCREENS", "File cannot be copied onto itself", Writes::unknown, ""},
      {"copy SCREEN.DAT /dev/stdout", "", Writes::openDescriptor, "descriptor 1"},
      // A join onto its first part by another of its names adds to it in place.
      {"copy TWIN.DAT+SCREEN.DAT HARD.DAT", "", Writes::overwritesFile, "/HARD.DAT"},
      {"copy SCREEN.DAT+TWIN.DAT HARD.DAT", "File cannot be copied onto itself", Writes::unknown,
       ""},
      // The file a link to no file makes is where the link leads.
      {"copy SCREEN.DAT DANGLING.DAT", "", Writes::newFile, "/NOWHERE.DAT"},
      {"copy ", "Required parameter missing", Writes::unknown, ""},
      {"copy A B C", "Too many parameters - C", Writes::unknown, ""},
      {"copy A B /Q", "Invalid switch - /Q", Writes::unknown, ""},
      // A line end inside the command is refused whole, as kelvoma-command refuses it.
      {"copy SCREENS\\NOON.SCR \nSCREEN.DAT", "Syntax error", Writes::unknown, ""},
      {"copy SCREENS\\NOON.SCR \rSCREEN.DAT", "Syntax error", Writes::unknown, ""},
  };
  ASSERT_EQ(::mkfifo("PIPE", 0644), 0);
  writeFile("TWIN.DAT");
  ASSERT_EQ(::link("TWIN.DAT", "HARD.DAT"), 0);
  ASSERT_EQ(::symlink("SCREEN.DAT", "LINK.DAT"), 0);
  ASSERT_EQ(::symlink("NOWHERE.DAT", "DANGLING.DAT"), 0);
  PosixCopyPreviewer previewer;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.command);
    CopyPreview preview = previewer.preview(c.command);
    EXPECT_EQ(preview.faults.empty() ? "" : preview.faults.front().message, c.message);
    EXPECT_EQ(preview.writes, c.writes);
    EXPECT_TRUE(preview.writesName.ends_with(c.writesName)) << preview.writesName;
  }
  EXPECT_TRUE(std::filesystem::is_fifo("PIPE")) << "the preview opened nothing";
  EXPECT_FALSE(std::filesystem::exists("NOWHERE.DAT")) << "the preview made nothing";
  ::unsetenv("KELVOMA_DRIVE_Q");
}

TEST(CopyPreview, TellsEveryFaultWithTheBytesItComesFrom) {
  ScratchDirectory scratch("kelvoma-preview-faults");
  ASSERT_EQ(::setenv("KELVOMA_DRIVE_Y", "../elsewhere", 1), 0);
  PosixCopyPreviewer previewer;
  const std::string command = "copy GONE.SCR+ALSO.SCR Y:\\OUT.DAT";
  CopyPreview preview = previewer.preview(command);
  ASSERT_EQ(preview.faults.size(), 3u);
  // The drive stops the copy first, as kelvoma-command meets it.
  EXPECT_EQ(preview.faults[0].message, "Invalid drive specification");
  EXPECT_EQ(preview.faults[0].part, CopyFault::Part::destination);
  EXPECT_EQ(preview.faults[0].drive, 'Y');
  EXPECT_EQ(preview.faults[0].driveMap, CopyFault::Drive::notAbsolute);
  EXPECT_EQ(preview.faults[0].driveValue, "../elsewhere");
  EXPECT_EQ(
      command.substr(preview.faults[0].start, preview.faults[0].end - preview.faults[0].start),
      "Y:\\OUT.DAT");
  EXPECT_EQ(preview.faults[1].message, "File not found - GONE.SCR");
  EXPECT_EQ(preview.faults[2].message, "File not found - ALSO.SCR");
  EXPECT_EQ(preview.faults[2].part, CopyFault::Part::source);
  ::unsetenv("KELVOMA_DRIVE_Y");
}

}  // namespace
}  // namespace kelvoma::platform
