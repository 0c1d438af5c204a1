// The preview of a copy's names as cmd.exe's copy reads them, on the file
// system wine provides: how the words split, which source is missing, and
// whether the file the copy writes can be written.
#include "platform/windows/copy_preview.h"

#include <gtest/gtest.h>

#include "scratch_directory.h"

namespace kelvoma::platform {
namespace {

using testing::ScratchDirectory;
using Names = CopyPreview::Names;
using Source = CopyPreview::Source;
using Target = CopyPreview::Target;

TEST(WindowsCopyPreviewer, ReadsTheWordsAsCmdsCopyDoes) {
  ScratchDirectory scratch;
  CreateDirectoryW(L"SCREENS", nullptr);
  CreateDirectoryW(L"OUT", nullptr);
  scratch.write("SCREENS\\NOON.SCR", "noon");
  scratch.write("A B.SCR", "a b");
  scratch.write("LOCKED.DAT", "old");
  SetFileAttributesW(L"LOCKED.DAT", FILE_ATTRIBUTE_READONLY);
  const struct {
    const char* command;
    Names names;
    Source source;
    Target target;
    std::string detail;  // the word refused, the source in trouble, or the file written
  } cases[] = {
      {"copy screens\\noon.scr SCREEN.DAT", Names::sourceAndDestination, Source::found,
       Target::writable, "SCREEN.DAT"},
      {"copy \"A B.SCR\" /y SCREEN.DAT /B", Names::sourceAndDestination, Source::found,
       Target::writable, "SCREEN.DAT"},
      {"copy SCREENS\\NOON.SCR OUT", Names::sourceAndDestination, Source::found, Target::writable,
       "OUT\\NOON.SCR"},
      {"copy SCREENS\\NOON.SCR", Names::sourceAndDestination, Source::found, Target::writable,
       "NOON.SCR"},
      {"copy SCREENS\\*.SCR OUT", Names::sourceAndDestination, Source::found, Target::writable,
       "OUT\\*.SCR"},
      {"copy A B.SCR SCREEN.DAT", Names::tooMany, Source::found, Target::writable, "SCREEN.DAT"},
      {"copy ", Names::none, Source::found, Target::writable, ""},
      {"copy SCREENS\\NOON.SCR /Q SCREEN.DAT", Names::invalidSwitch, Source::found,
       Target::writable, "/Q"},
      {"copy MISSING.SCR SCREEN.DAT", Names::sourceAndDestination, Source::missing,
       Target::writable, "MISSING.SCR"},
      {"copy SCREENS\\NOON.SCR+NONE.SCR SCREEN.DAT", Names::sourceAndDestination, Source::missing,
       Target::writable, "NONE.SCR"},
      {"copy SCREENS SCREEN.DAT", Names::sourceAndDestination, Source::unreadable, Target::writable,
       "SCREENS"},
      {"copy SCREENS\\NOON.SCR NODIR\\SCREEN.DAT", Names::sourceAndDestination, Source::found,
       Target::directoryMissing, "NODIR\\SCREEN.DAT"},
      {"copy SCREENS\\NOON.SCR NODIR\\", Names::sourceAndDestination, Source::found,
       Target::directoryMissing, "NODIR\\"},
      {"copy SCREENS\\NOON.SCR locked.dat", Names::sourceAndDestination, Source::found,
       Target::notWritable, "locked.dat"},
  };
  WindowsCopyPreviewer previewer;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    CopyPreview preview = previewer.preview(c.command);
    EXPECT_EQ(preview.names, c.names);
    if (c.names == Names::tooMany || c.names == Names::invalidSwitch) {
      EXPECT_EQ(preview.word, c.detail);
      continue;
    }
    if (c.names != Names::sourceAndDestination) continue;
    EXPECT_EQ(preview.source, c.source);
    EXPECT_EQ(preview.target, c.target);
    if (c.source != Source::found)
      EXPECT_EQ(preview.sourceName, c.detail);
    else
      EXPECT_EQ(preview.targetName, c.detail);
  }
  SetFileAttributesW(L"LOCKED.DAT", FILE_ATTRIBUTE_NORMAL);
}

// The variables cmd.exe replaces come from the process's environment, in the
// list file's code page. (The rest of cmd.exe's line parse is tested on its
// own, in cmd_copy_line_test.cc.)
TEST(WindowsCopyPreviewer, TakesVariablesFromTheEnvironment) {
  ScratchDirectory scratch;
  CreateDirectoryW(L"SCREENS", nullptr);
  scratch.write("SCREENS\\NOON.SCR", "noon");
  scratch.write("A&B.SCR", "amp");
  SetEnvironmentVariableW(L"KELVOMA_SCREENS", L"SCREENS");
  SetEnvironmentVariableW(L"KELVOMA_UNSET", nullptr);
  const struct {
    const char* command;
    Source source;
    std::string detail;  // the source in trouble, or the file written
  } cases[] = {
      {"copy %KELVOMA_SCREENS%\\NOON.SCR SCREEN.DAT", Source::found, "SCREEN.DAT"},
      {"copy \"%KELVOMA_SCREENS%\\NOON.SCR\" SCREEN.DAT", Source::found, "SCREEN.DAT"},
      {"copy %KELVOMA_UNSET%.SCR SCREEN.DAT", Source::missing, "%KELVOMA_UNSET%.SCR"},
      {"copy A&B.SCR SCREEN.DAT", Source::missing, "A"},
      {"copy \"A&B.SCR\" SCREEN.DAT 2>NUL", Source::found, "SCREEN.DAT"},
  };
  WindowsCopyPreviewer previewer;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    CopyPreview preview = previewer.preview(c.command);
    EXPECT_EQ(preview.names, Names::sourceAndDestination) << preview.word;
    EXPECT_EQ(preview.source, c.source);
    EXPECT_EQ(c.source == Source::found ? preview.targetName : preview.sourceName, c.detail);
  }
  SetEnvironmentVariableW(L"KELVOMA_SCREENS", nullptr);
}

// A copy that cmd.exe refuses, or that leaves no copy of the source behind,
// is never one whose source is found and whose destination can be written:
// a source that is the file written (by any name), a device at either end,
// a destination written with wildcards or as "".
TEST(WindowsCopyPreviewer, NeverPassesACopyCmdRefuses) {
  ScratchDirectory scratch;
  CreateDirectoryW(L"SCREENS", nullptr);
  CreateDirectoryW(L"OUT", nullptr);
  scratch.write("A.SCR", "a");
  scratch.write("B.SCR", "b");
  scratch.write("SCREENS\\NOON.SCR", "noon");
  ASSERT_TRUE(CreateHardLinkW(L"LINK.SCR", L"A.SCR", nullptr));
  const struct {
    const char* command;
    Source source;
    Target target;
  } cases[] = {
      // The same file by any name cmd.exe takes as the same.
      {"copy A.SCR A.SCR", Source::found, Target::notWritable},
      {"copy a.scr A.SCR", Source::found, Target::notWritable},
      {"copy .\\A.SCR A.SCR", Source::found, Target::notWritable},
      {"copy A.SCR SCREENS\\..\\a.scr", Source::found, Target::notWritable},
      {"copy A.SCR A.SCR.", Source::found, Target::notWritable},
      {"copy A.SCR \"A.SCR \"", Source::found, Target::notWritable},
      {"copy A.SCR .", Source::found, Target::notWritable},
      {"copy A.SCR .\\", Source::found, Target::notWritable},
      {"copy A.SCR", Source::found, Target::notWritable},
      {"copy A.SCR ", Source::found, Target::notWritable},
      {"copy SCREENS\\NOON.SCR SCREENS", Source::found, Target::notWritable},
      {"copy SCREENS\\NOON.SCR screens\\", Source::found, Target::notWritable},
      {"copy SCREENS\\NOON.SCR SCREENS\\.", Source::found, Target::notWritable},
      {"copy A.SCR LINK.SCR", Source::found, Target::notWritable},
      {"copy SCREENS\\*.SCR SCREENS", Source::found, Target::notWritable},
      {"copy *.SCR", Source::found, Target::notWritable},
      {"copy A.S?R A.SCR", Source::found, Target::notWritable},
      // A later part of a join is overwritten before it is read; the first
      // part is appended to.
      {"copy A.SCR+B.SCR B.SCR", Source::found, Target::notWritable},
      {"copy A.SCR+B.SCR .\\b.scr", Source::found, Target::notWritable},
      {"copy B.SCR+A.SCR+B.SCR", Source::found, Target::notWritable},
      {"copy A.SCR+B.SCR a.scr", Source::found, Target::writable},
      {"copy A.SCR+B.SCR", Source::found, Target::writable},
      {"copy SCREENS\\NOON.SCR+B.SCR OUT", Source::found, Target::writable},
      // Devices, as a source or as the file written.
      {"copy NUL X.DAT", Source::unreadable, Target::writable},
      {"copy nul.scr X.DAT", Source::unreadable, Target::writable},
      {"copy SCREENS\\Nul.Txt X.DAT", Source::unreadable, Target::writable},
      {"copy CON X.DAT", Source::unreadable, Target::writable},
      {"copy Con.Scr X.DAT", Source::unreadable, Target::writable},
      {"copy PRN X.DAT", Source::unreadable, Target::writable},
      {"copy AUX X.DAT", Source::unreadable, Target::writable},
      {"copy COM1 X.DAT", Source::unreadable, Target::writable},
      {"copy lpt2.scr X.DAT", Source::unreadable, Target::writable},
      {"copy CONIN$ X.DAT", Source::unreadable, Target::writable},
      {"copy A.SCR+NUL X.DAT", Source::unreadable, Target::writable},
      {"copy A.SCR NUL", Source::found, Target::notWritable},
      {"copy A.SCR con", Source::found, Target::notWritable},
      {"copy A.SCR OUT\\LPT1.DAT", Source::found, Target::notWritable},
      {"copy A.SCR COM3", Source::found, Target::notWritable},
      // The system's own devices, which wine shows as character devices.
      {"copy Z:\\dev\\zero X.DAT", Source::unreadable, Target::writable},
      {"copy A.SCR Z:\\dev\\null", Source::found, Target::notWritable},
      // Names cmd.exe cannot write under.
      {"copy A.SCR A.S?R", Source::found, Target::notWritable},
      {"copy SCREENS\\*.SCR OUT\\*.SCR", Source::found, Target::notWritable},
      {"copy A.SCR \"\"", Source::found, Target::notWritable},
      {"copy A.SCR \"X<Y.DAT\"", Source::found, Target::notWritable},
      {"copy A.SCR \"OUT\\\\X|Y.DAT\"", Source::found, Target::notWritable},
      // What is neither: the copies that run.
      {"copy A.SCR X.DAT", Source::found, Target::writable},
      {"copy A.SCR SCREENS", Source::found, Target::writable},
      {"copy SCREENS\\NOON.SCR", Source::found, Target::writable},
      {"copy SCREENS\\*.SCR", Source::found, Target::writable},
      {"copy SCREENS\\*.SCR OUT", Source::found, Target::writable},
      {"copy *.SCR X.DAT", Source::found, Target::writable},
      {"copy NULL.SCR X.DAT", Source::missing, Target::writable},
  };
  WindowsCopyPreviewer previewer;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    CopyPreview preview = previewer.preview(c.command);
    EXPECT_EQ(preview.names, Names::sourceAndDestination) << preview.word;
    EXPECT_EQ(preview.source, c.source);
    EXPECT_EQ(preview.target, c.target) << preview.targetName;
  }
  EXPECT_EQ(scratch.read("A.SCR"), "a");
  EXPECT_EQ(scratch.read("B.SCR"), "b");
}

}  // namespace
}  // namespace kelvoma::platform
