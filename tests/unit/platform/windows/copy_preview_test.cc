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

}  // namespace
}  // namespace kelvoma::platform
