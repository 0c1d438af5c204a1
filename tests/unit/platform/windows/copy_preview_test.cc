// The preview of a copy's names as cmd.exe's copy reads them, on the file
// system wine provides: how the words split, which source is missing, and
// whether the file the copy writes can be written.
#include "platform/windows/copy_preview.h"

#include <gtest/gtest.h>

#include "scratch_directory.h"

namespace kelvoma::platform {
namespace {

using testing::ScratchDirectory;
using Words = CopyOutcome;
using Source = CopyOutcome;
using Target = CopyOutcome;

/// The kind of the preview's fault of `part`: ok when it has none.
CopyOutcome kindOf(const CopyPreview& preview, CopyFault::Part part) {
  for (const CopyFault& fault : preview.faults)
    if (fault.part == part) return fault.kind;
  return CopyOutcome::ok;
}

/// The name or word that fault is about.
std::string nameOf(const CopyPreview& preview, CopyFault::Part part) {
  for (const CopyFault& fault : preview.faults)
    if (fault.part == part) return fault.name;
  return "";
}

CopyOutcome wordsOf(const CopyPreview& preview) { return kindOf(preview, CopyFault::Part::words); }
CopyOutcome sourceOf(const CopyPreview& preview) {
  return kindOf(preview, CopyFault::Part::source);
}
CopyOutcome targetOf(const CopyPreview& preview) {
  return kindOf(preview, CopyFault::Part::destination);
}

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
    Words words;
    Source source;
    Target target;
    std::string detail;  // the word refused, the source in trouble, or the file written
  } cases[] = {
      {"copy screens\\noon.scr SCREEN.DAT", Words::ok, Source::ok, Target::ok, "SCREEN.DAT"},
      {"copy \"A B.SCR\" /y SCREEN.DAT /B", Words::ok, Source::ok, Target::ok, "SCREEN.DAT"},
      {"copy SCREENS\\NOON.SCR OUT", Words::ok, Source::ok, Target::ok, "OUT\\NOON.SCR"},
      {"copy SCREENS\\NOON.SCR", Words::ok, Source::ok, Target::ok, "NOON.SCR"},
      {"copy SCREENS\\*.SCR OUT", Words::ok, Source::ok, Target::ok, "OUT\\*.SCR"},
      {"copy A B.SCR SCREEN.DAT", Words::tooManyParameters, Source::ok, Target::ok, "SCREEN.DAT"},
      // A line end inside: no one command line.
      {"copy SCREENS\\NOON.SCR\nSCREEN.DAT", Words::lineEndInside, Source::ok, Target::ok, ""},
      {"copy ", Words::requiredParameterMissing, Source::ok, Target::ok, ""},
      {"copy SCREENS\\NOON.SCR /Q SCREEN.DAT", Words::invalidSwitch, Source::ok, Target::ok, "/Q"},
      {"copy MISSING.SCR SCREEN.DAT", Words::ok, Source::sourceNotFound, Target::ok, "MISSING.SCR"},
      {"copy SCREENS\\NOON.SCR+NONE.SCR SCREEN.DAT", Words::ok, Source::sourceNotFound, Target::ok,
       "NONE.SCR"},
      {"copy SCREENS SCREEN.DAT", Words::ok, Source::accessDenied, Target::ok, "SCREENS"},
      {"copy SCREENS\\NOON.SCR NODIR\\SCREEN.DAT", Words::ok, Source::ok, Target::pathNotFound,
       "NODIR\\SCREEN.DAT"},
      {"copy SCREENS\\NOON.SCR NODIR\\", Words::ok, Source::ok, Target::pathNotFound, "NODIR\\"},
      {"copy SCREENS\\NOON.SCR locked.dat", Words::ok, Source::ok, Target::accessDenied,
       "locked.dat"},
  };
  WindowsCopyPreviewer previewer;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    CopyPreview preview = previewer.preview(c.command);
    EXPECT_EQ(wordsOf(preview), c.words);
    if (c.words == Words::tooManyParameters || c.words == Words::invalidSwitch) {
      EXPECT_EQ(nameOf(preview, CopyFault::Part::words), c.detail);
      continue;
    }
    if (c.words != Words::ok) continue;
    EXPECT_EQ(sourceOf(preview), c.source);
    EXPECT_EQ(targetOf(preview), c.target);
    if (c.source != Source::ok)
      EXPECT_EQ(nameOf(preview, CopyFault::Part::source), c.detail);
    else
      EXPECT_EQ(preview.writesName, c.detail);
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
      {"copy %KELVOMA_SCREENS%\\NOON.SCR SCREEN.DAT", Source::ok, "SCREEN.DAT"},
      {"copy \"%KELVOMA_SCREENS%\\NOON.SCR\" SCREEN.DAT", Source::ok, "SCREEN.DAT"},
      {"copy %KELVOMA_UNSET%.SCR SCREEN.DAT", Source::sourceNotFound, "%KELVOMA_UNSET%.SCR"},
      {"copy A&B.SCR SCREEN.DAT", Source::sourceNotFound, "A"},
      {"copy \"A&B.SCR\" SCREEN.DAT 2>NUL", Source::ok, "SCREEN.DAT"},
  };
  WindowsCopyPreviewer previewer;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    CopyPreview preview = previewer.preview(c.command);
    EXPECT_EQ(wordsOf(preview), Words::ok);
    EXPECT_EQ(sourceOf(preview), c.source);
    EXPECT_EQ(
        c.source == Source::ok ? preview.writesName : nameOf(preview, CopyFault::Part::source),
        c.detail);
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
      {"copy A.SCR A.SCR", Source::ok, Target::accessDenied},
      {"copy a.scr A.SCR", Source::ok, Target::accessDenied},
      {"copy .\\A.SCR A.SCR", Source::ok, Target::accessDenied},
      {"copy A.SCR SCREENS\\..\\a.scr", Source::ok, Target::accessDenied},
      {"copy A.SCR A.SCR.", Source::ok, Target::accessDenied},
      {"copy A.SCR \"A.SCR \"", Source::ok, Target::accessDenied},
      {"copy A.SCR .", Source::ok, Target::accessDenied},
      {"copy A.SCR .\\", Source::ok, Target::accessDenied},
      {"copy A.SCR", Source::ok, Target::accessDenied},
      {"copy A.SCR ", Source::ok, Target::accessDenied},
      {"copy SCREENS\\NOON.SCR SCREENS", Source::ok, Target::accessDenied},
      {"copy SCREENS\\NOON.SCR screens\\", Source::ok, Target::accessDenied},
      {"copy SCREENS\\NOON.SCR SCREENS\\.", Source::ok, Target::accessDenied},
      {"copy A.SCR LINK.SCR", Source::ok, Target::accessDenied},
      {"copy SCREENS\\*.SCR SCREENS", Source::ok, Target::accessDenied},
      {"copy *.SCR", Source::ok, Target::accessDenied},
      {"copy A.S?R A.SCR", Source::ok, Target::accessDenied},
      // A later part of a join is overwritten before it is read; the first
      // part is appended to.
      {"copy A.SCR+B.SCR B.SCR", Source::ok, Target::accessDenied},
      {"copy A.SCR+B.SCR .\\b.scr", Source::ok, Target::accessDenied},
      {"copy B.SCR+A.SCR+B.SCR", Source::ok, Target::accessDenied},
      {"copy A.SCR+B.SCR a.scr", Source::ok, Target::ok},
      {"copy A.SCR+B.SCR", Source::ok, Target::ok},
      {"copy SCREENS\\NOON.SCR+B.SCR OUT", Source::ok, Target::ok},
      // Devices, as a source or as the file written.
      {"copy NUL X.DAT", Source::accessDenied, Target::ok},
      {"copy nul.scr X.DAT", Source::accessDenied, Target::ok},
      {"copy SCREENS\\Nul.Txt X.DAT", Source::accessDenied, Target::ok},
      {"copy CON X.DAT", Source::accessDenied, Target::ok},
      {"copy Con.Scr X.DAT", Source::accessDenied, Target::ok},
      {"copy PRN X.DAT", Source::accessDenied, Target::ok},
      {"copy AUX X.DAT", Source::accessDenied, Target::ok},
      {"copy COM1 X.DAT", Source::accessDenied, Target::ok},
      {"copy lpt2.scr X.DAT", Source::accessDenied, Target::ok},
      {"copy CONIN$ X.DAT", Source::accessDenied, Target::ok},
      {"copy A.SCR+NUL X.DAT", Source::accessDenied, Target::ok},
      {"copy A.SCR NUL", Source::ok, Target::accessDenied},
      {"copy A.SCR con", Source::ok, Target::accessDenied},
      {"copy A.SCR OUT\\LPT1.DAT", Source::ok, Target::accessDenied},
      {"copy A.SCR COM3", Source::ok, Target::accessDenied},
      // The system's own devices, which wine shows as character devices.
      {"copy Z:\\dev\\zero X.DAT", Source::accessDenied, Target::ok},
      {"copy A.SCR Z:\\dev\\null", Source::ok, Target::accessDenied},
      // A name wine gives no attributes of, and that cannot be opened
      // without a controlling terminal: no file a copy can be counted on.
      {"copy Z:\\dev\\tty X.DAT", Source::accessDenied, Target::ok},
      {"copy A.SCR Z:\\dev\\tty", Source::ok, Target::accessDenied},
      // Names cmd.exe cannot write under.
      {"copy A.SCR A.S?R", Source::ok, Target::accessDenied},
      {"copy SCREENS\\*.SCR OUT\\*.SCR", Source::ok, Target::accessDenied},
      {"copy A.SCR \"\"", Source::ok, Target::accessDenied},
      {"copy A.SCR \"X<Y.DAT\"", Source::ok, Target::accessDenied},
      {"copy A.SCR \"OUT\\\\X|Y.DAT\"", Source::ok, Target::accessDenied},
      // What is neither: the copies that run.
      {"copy A.SCR X.DAT", Source::ok, Target::ok},
      {"copy A.SCR SCREENS", Source::ok, Target::ok},
      {"copy SCREENS\\NOON.SCR", Source::ok, Target::ok},
      {"copy SCREENS\\*.SCR", Source::ok, Target::ok},
      {"copy SCREENS\\*.SCR OUT", Source::ok, Target::ok},
      {"copy *.SCR X.DAT", Source::ok, Target::ok},
      {"copy NULL.SCR X.DAT", Source::sourceNotFound, Target::ok},
  };
  WindowsCopyPreviewer previewer;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    CopyPreview preview = previewer.preview(c.command);
    EXPECT_EQ(wordsOf(preview), Words::ok);
    EXPECT_EQ(sourceOf(preview), c.source);
    EXPECT_EQ(targetOf(preview), c.target) << preview.writesName;
  }
  EXPECT_EQ(scratch.read("A.SCR"), "a");
  EXPECT_EQ(scratch.read("B.SCR"), "b");
}

}  // namespace
}  // namespace kelvoma::platform
