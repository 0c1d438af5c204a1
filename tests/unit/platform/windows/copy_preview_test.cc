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

// Gives command strings to WindowsCopyPreviewer and compares the answers with two tables: one for
// how the words split and what state the files are in, one for what is left after the command line
// has been parsed. The rows use relative names, so each test first makes a ScratchDirectory, which
// becomes the current directory, and fills it with the files its rows rely on. A single detail
// column serves for word, sourceName and targetName, because the outcome of a row settles which of
// them is compared.
TEST(WindowsCopyPreviewer, ReadsTheWordsAsCmdsCopyDoes) {
  ScratchDirectory scratch;
  CreateDirectoryW(L"SCREENS", nullptr);
  CreateDirectoryW(L"OUT", nullptr);
  scratch.write("SCREENS\\NOON.SCR", "noon");
  scratch.write("A B.SCR", "a b");
  scratch.write("LOCKED.DAT", "old");
  // The last row names this file in lower case: the lookup ignores case, while the reported name
  // keeps the spelling of the command.
  SetFileAttributesW(L"LOCKED.DAT", FILE_ATTRIBUTE_READONLY);
  const struct {
    const char* command;
    Names names;
    // For none, tooMany and invalidSwitch the source and target columns are only fillers, as the
    // loop leaves such rows before it compares them.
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
    // The refused word is reported here. The unquoted A B.SCR SCREEN.DAT makes three names, and
    // the third, SCREEN.DAT, is the one too many.
    if (c.names == Names::tooMany || c.names == Names::invalidSwitch) {
      EXPECT_EQ(preview.word, c.detail);
      continue;
    }
    if (c.names != Names::sourceAndDestination) continue;
    EXPECT_EQ(preview.source, c.source);
    EXPECT_EQ(preview.target, c.target);
    // A source in trouble is reported by its own name, so NOON.SCR+NONE.SCR gives NONE.SCR alone.
    // With the source found, the target is compared, completed where it is a directory or left
    // out: OUT becomes OUT\NOON.SCR.
    if (c.source != Source::found)
      EXPECT_EQ(preview.sourceName, c.detail);
    else
      EXPECT_EQ(preview.targetName, c.detail);
  }
  // Done before the scratch directory goes, since its removal discards errors and a read-only file
  // left behind would go unnoticed.
  SetFileAttributesW(L"LOCKED.DAT", FILE_ATTRIBUTE_NORMAL);
}

// cmd.exe parses the line before its copy sees the words: variables, carets,
// command separators and redirections are its own.
TEST(WindowsCopyPreviewer, TakesTheNamesAsCmdsLineParseLeavesThem) {
  ScratchDirectory scratch;
  CreateDirectoryW(L"SCREENS", nullptr);
  scratch.write("SCREENS\\NOON.SCR", "noon");
  scratch.write("A&B.SCR", "amp");
  // AB.SCR is deliberately not made. Unquoted, A^B.SCR loses its caret and is reported missing as
  // AB.SCR; in quotes the caret stays and this file is found.
  scratch.write("A^B.SCR", "caret");
  scratch.write("100%.SCR", "percent");
  SetEnvironmentVariableW(L"KELVOMA_SCREENS", L"SCREENS");
  // A null value deletes the variable, so the row holds even if the test program inherited one.
  // The text of an undefined variable stays as typed, percent signs included.
  SetEnvironmentVariableW(L"KELVOMA_UNSET", nullptr);
  const struct {
    const char* command;
    Source source;
    std::string detail;  // the source in trouble, or the file written
  } cases[] = {
      {"copy A&B.SCR SCREEN.DAT", Source::missing, "A"},  // then "B.SCR SCREEN.DAT" runs
      {"copy A&&B.SCR SCREEN.DAT", Source::missing, "A"},
      {"copy A|B.SCR SCREEN.DAT", Source::missing, "A"},
      {"copy \"A&B.SCR\" SCREEN.DAT", Source::found, "SCREEN.DAT"},
      {"copy A^&B.SCR SCREEN.DAT", Source::found, "SCREEN.DAT"},
      {"copy A^B.SCR SCREEN.DAT", Source::missing, "AB.SCR"},
      {"copy \"A^B.SCR\" SCREEN.DAT", Source::found, "SCREEN.DAT"},
      {"copy 100%.SCR SCREEN.DAT", Source::found, "SCREEN.DAT"},
      {"copy %KELVOMA_SCREENS%\\NOON.SCR SCREEN.DAT", Source::found, "SCREEN.DAT"},
      {"copy \"%KELVOMA_SCREENS%\\NOON.SCR\" SCREEN.DAT", Source::found, "SCREEN.DAT"},
      {"copy %KELVOMA_UNSET%.SCR SCREEN.DAT", Source::missing, "%KELVOMA_UNSET%.SCR"},
      {"copy SCREENS\\NOON.SCR SCREEN.DAT 2>NUL", Source::found, "SCREEN.DAT"},
      {"copy SCREENS\\NOON.SCR >> \"a log\" SCREEN.DAT 2>&1", Source::found, "SCREEN.DAT"},
      {"copy SCREENS\\NOON.SCR<NUL SCREEN.DAT", Source::found, "SCREEN.DAT"},
  };
  WindowsCopyPreviewer previewer;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    CopyPreview preview = previewer.preview(c.command);
    // This value also covers a source given alone: of A&B.SCR SCREEN.DAT only A is left to the
    // copy. Redirections must not count as names either, or the rows with 2>NUL would give
    // tooMany.
    EXPECT_EQ(preview.names, Names::sourceAndDestination) << preview.word;
    EXPECT_EQ(preview.source, c.source);
    EXPECT_EQ(c.source == Source::found ? preview.targetName : preview.sourceName, c.detail);
  }
  // The environment is shared by the whole process, so the variable is removed for the tests that
  // follow.
  SetEnvironmentVariableW(L"KELVOMA_SCREENS", nullptr);
}

}  // namespace
}  // namespace kelvoma::platform
