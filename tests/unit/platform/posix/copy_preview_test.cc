// The preview of a copy's names on a real directory: sources found as
// kelvoma-command finds them (backslashes, any case), the commands it
// refuses, and the targets it could not replace.
#include "platform/posix/copy_preview.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace kelvoma::platform {
namespace {

using Names = CopyPreview::Names;
using Source = CopyPreview::Source;
using Target = CopyPreview::Target;

/// A scratch directory that is the current directory while it lives.
class ScratchDirectory {
 public:
  // Creates the directory and enters it, so that the relative names in the tests resolve inside
  // it. The current directory belongs to the whole process, which is why the previous one is kept
  // for the destructor.
  ScratchDirectory() {
    std::string pattern = std::filesystem::temp_directory_path() / "kelvoma-preview-XXXXXX";
    // mkdtemp overwrites the X's in place, so `pattern` holds the real name only after this call.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  // Undoes the constructor in reverse: it leaves the directory first, then makes RO writable
  // again, because an ordinary user cannot delete entries of a directory without write permission,
  // and removes the tree last.
  ~ScratchDirectory() {
    std::filesystem::current_path(previous_);
    std::filesystem::permissions(path_ / "RO", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add,
                                 ignored_);  // so that it can be removed
    std::filesystem::remove_all(path_);
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
  // Takes the error when a test made no RO directory; without it the permissions call would throw
  // inside the destructor.
  std::error_code ignored_;
};

// Creates a one-byte file. A failed ASSERT here records the failure but returns only from this
// function, so the calling test goes on.
void writeFile(const std::string& name, mode_t mode = 0644) {
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  ASSERT_GE(fd, 0) << name;
  ASSERT_EQ(::write(fd, "x", 1), 1);
  ::close(fd);
}

// Builds one directory tree, then runs each command line through a single previewer and compares
// what it reports about names, source and target.
TEST(CopyPreview, FindsNamesAsTheInterpreterDoes) {
  ScratchDirectory scratch;
  ASSERT_EQ(::mkdir("screens", 0755), 0);
  writeFile("screens/noon.scr");
  writeFile("screens/high noon.scr");
  writeFile("SCREEN.DAT");
  // Drive Q is the scratch directory; drive Z is mapped by nothing.
  const std::string here = std::filesystem::current_path();
  ASSERT_EQ(::setenv("KELVOMA_DRIVE_Q", here.c_str(), 1), 0);
  // The environment of whoever runs the tests could map Z, which would spoil the unmapped-drive
  // cases.
  ASSERT_EQ(::unsetenv("KELVOMA_DRIVE_Z"), 0);
  ASSERT_EQ(::mkdir("OUT", 0755), 0);
  ASSERT_EQ(::mkdir("RO", 0755), 0);
  // The file has to be written before the chmod below takes away write permission on RO.
  writeFile("RO/SCREEN.DAT");
  // The mode applies to later opens only: the descriptor that creates the file can still write its
  // byte although the file ends up read-only.
  writeFile("LOCKED.DAT", 0444);
  ASSERT_EQ(::chmod("RO", 0555), 0);
  const bool root = ::geteuid() == 0;  // root passes every permission check

  // A target name taken from the source has the spelling on disk (noon.scr, OUT/noon.scr), while a
  // destination that names the file itself stays as typed (RO\SCREEN.DAT). With joined sources and
  // no destination, the first source is the target. A directory given as source counts as missing.
  const struct {
    const char* command;
    Names names;
    Source source;
    Target target;
    const char* targetName;
  } kCases[] = {
      {"copy SCREENS\\NOON.SCR SCREEN.DAT", Names::sourceAndDestination, Source::found,
       Target::writable, "SCREEN.DAT"},
      {"copy SCREENS\\NOON.SCR", Names::sourceAndDestination, Source::found, Target::writable,
       "noon.scr"},
      {"copy SCREENS\\NOON.SCR OUT\\", Names::sourceAndDestination, Source::found, Target::writable,
       "OUT/noon.scr"},
      {"copy SCREENS\\GONE.SCR SCREEN.DAT", Names::sourceAndDestination, Source::missing,
       Target::writable, "SCREEN.DAT"},
      {"copy SCREENS SCREEN.DAT", Names::sourceAndDestination, Source::missing, Target::writable,
       "SCREEN.DAT"},
      {"copy SCREENS\\NOON.SCR NONE\\SCREEN.DAT", Names::sourceAndDestination, Source::found,
       Target::directoryMissing, "NONE\\SCREEN.DAT"},
      {"copy screens\\NOON.SCR NONE\\", Names::sourceAndDestination, Source::found,
       Target::directoryMissing, "NONE\\"},
      {"copy SCREENS\\NOON.SCR OUT", Names::sourceAndDestination, Source::found, Target::writable,
       "OUT/noon.scr"},
      {"copy SCREENS\\NOON.SCR /dev/null", Names::sourceAndDestination, Source::found,
       Target::writable, "/dev/null"},
      {"copy SCREENS\\NOON.SCR RO\\SCREEN.DAT", Names::sourceAndDestination, Source::found,
       root ? Target::writable : Target::directoryNotWritable, "RO\\SCREEN.DAT"},
      {"copy SCREENS\\NOON.SCR LOCKED.DAT", Names::sourceAndDestination, Source::found,
       root ? Target::writable : Target::notWritable, "LOCKED.DAT"},
      {"copy \"SCREENS\\HIGH NOON.SCR\" SCREEN.DAT", Names::sourceAndDestination, Source::found,
       Target::writable, "SCREEN.DAT"},
      {"copy /b SCREENS\\NOON.SCR SCREEN.DAT /V /Y", Names::sourceAndDestination, Source::found,
       Target::writable, "SCREEN.DAT"},
      {"copy SCREENS\\NOON.SCR+SCREENS\\GONE.SCR SCREEN.DAT", Names::sourceAndDestination,
       Source::missing, Target::writable, "SCREEN.DAT"},
      {"copy SCREEN.DAT+SCREENS\\NOON.SCR", Names::sourceAndDestination, Source::found,
       Target::writable, "SCREEN.DAT"},
      {"copy Q:\\SCREENS\\NOON.SCR Q:SCREEN.DAT", Names::sourceAndDestination, Source::found,
       Target::writable, "Q:SCREEN.DAT"},
      {"copy Z:\\SCREENS\\NOON.SCR SCREEN.DAT", Names::sourceAndDestination, Source::unmappedDrive,
       Target::writable, "SCREEN.DAT"},
      {"copy SCREENS\\NOON.SCR Z:\\SCREEN.DAT", Names::sourceAndDestination, Source::found,
       Target::unmappedDrive, "Z:\\SCREEN.DAT"},
      {"copy ", Names::none, Source::found, Target::writable, ""},
      {"copy A B C", Names::tooMany, Source::found, Target::writable, ""},
      {"copy A B /Q", Names::invalidSwitch, Source::found, Target::writable, ""},
  };
  PosixCopyPreviewer previewer;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.command);
    CopyPreview preview = previewer.preview(c.command);
    EXPECT_EQ(preview.names, c.names);
    // The source, target and name columns of the refused commands are only fillers and are not
    // compared.
    if (preview.names != Names::sourceAndDestination) continue;
    EXPECT_EQ(preview.source, c.source);
    EXPECT_EQ(preview.target, c.target);
    EXPECT_EQ(preview.targetName, c.targetName);
  }
  ::unsetenv("KELVOMA_DRIVE_Q");
}

}  // namespace
}  // namespace kelvoma::platform
