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

/// The kind of the preview's fault of `part`: copied when it has none.
CopyOutcome faultOf(const CopyPreview& preview, CopyFault::Part part) {
  for (const CopyFault& fault : preview.faults)
    if (fault.part == part) return fault.kind;
  return CopyOutcome::copied;
}

/// The name or word that fault is about.
std::string nameOf(const CopyPreview& preview, CopyFault::Part part) {
  for (const CopyFault& fault : preview.faults)
    if (fault.part == part) return fault.name;
  return "";
}

CopyOutcome wordsOf(const CopyPreview& preview) { return faultOf(preview, CopyFault::Part::words); }
CopyOutcome sourceOf(const CopyPreview& preview) {
  return faultOf(preview, CopyFault::Part::source);
}
CopyOutcome targetOf(const CopyPreview& preview) {
  return faultOf(preview, CopyFault::Part::destination);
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
      {"copy screens\\noon.scr SCREEN.DAT", Words::copied, Source::copied, Target::copied,
       "SCREEN.DAT"},
      {"copy \"A B.SCR\" /y SCREEN.DAT /B", Words::copied, Source::copied, Target::copied,
       "SCREEN.DAT"},
      {"copy SCREENS\\NOON.SCR OUT", Words::copied, Source::copied, Target::copied,
       "OUT\\NOON.SCR"},
      {"copy SCREENS\\NOON.SCR", Words::copied, Source::copied, Target::copied, "NOON.SCR"},
      {"copy SCREENS\\*.SCR OUT", Words::copied, Source::copied, Target::copied, "OUT\\*.SCR"},
      {"copy A B.SCR SCREEN.DAT", Words::tooManyParameters, Source::copied, Target::copied,
       "SCREEN.DAT"},
      // A line end inside: no one command line.
      {"copy SCREENS\\NOON.SCR\nSCREEN.DAT", Words::lineEndInside, Source::copied, Target::copied,
       ""},
      {"copy ", Words::requiredParameterMissing, Source::copied, Target::copied, ""},
      {"copy SCREENS\\NOON.SCR /Q SCREEN.DAT", Words::invalidSwitch, Source::copied, Target::copied,
       "/Q"},
      {"copy MISSING.SCR SCREEN.DAT", Words::copied, Source::sourceNotFound, Target::copied,
       "MISSING.SCR"},
      {"copy SCREENS\\NOON.SCR+NONE.SCR SCREEN.DAT", Words::copied, Source::sourceNotFound,
       Target::copied, "NONE.SCR"},
      {"copy SCREENS SCREEN.DAT", Words::copied, Source::accessDenied, Target::copied, "SCREENS"},
      {"copy SCREENS\\NOON.SCR NODIR\\SCREEN.DAT", Words::copied, Source::copied,
       Target::pathNotFound, "NODIR\\SCREEN.DAT"},
      {"copy SCREENS\\NOON.SCR NODIR\\", Words::copied, Source::copied, Target::pathNotFound,
       "NODIR\\"},
      {"copy SCREENS\\NOON.SCR locked.dat", Words::copied, Source::copied, Target::accessDenied,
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
    if (c.words != Words::copied) continue;
    EXPECT_EQ(sourceOf(preview), c.source);
    EXPECT_EQ(targetOf(preview), c.target);
    if (c.source != Source::copied)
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
      {"copy %KELVOMA_SCREENS%\\NOON.SCR SCREEN.DAT", Source::copied, "SCREEN.DAT"},
      {"copy \"%KELVOMA_SCREENS%\\NOON.SCR\" SCREEN.DAT", Source::copied, "SCREEN.DAT"},
      {"copy %KELVOMA_UNSET%.SCR SCREEN.DAT", Source::sourceNotFound, "%KELVOMA_UNSET%.SCR"},
      {"copy A&B.SCR SCREEN.DAT", Source::sourceNotFound, "A"},
      {"copy \"A&B.SCR\" SCREEN.DAT 2>NUL", Source::copied, "SCREEN.DAT"},
  };
  WindowsCopyPreviewer previewer;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    CopyPreview preview = previewer.preview(c.command);
    EXPECT_EQ(wordsOf(preview), Words::copied);
    EXPECT_EQ(sourceOf(preview), c.source);
    EXPECT_EQ(
        c.source == Source::copied ? preview.writesName : nameOf(preview, CopyFault::Part::source),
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
      {"copy A.SCR A.SCR", Source::copied, Target::accessDenied},
      {"copy a.scr A.SCR", Source::copied, Target::accessDenied},
      {"copy .\\A.SCR A.SCR", Source::copied, Target::accessDenied},
      {"copy A.SCR SCREENS\\..\\a.scr", Source::copied, Target::accessDenied},
      {"copy A.SCR A.SCR.", Source::copied, Target::accessDenied},
      {"copy A.SCR \"A.SCR \"", Source::copied, Target::accessDenied},
      {"copy A.SCR .", Source::copied, Target::accessDenied},
      {"copy A.SCR .\\", Source::copied, Target::accessDenied},
      {"copy A.SCR", Source::copied, Target::accessDenied},
      {"copy A.SCR ", Source::copied, Target::accessDenied},
      {"copy SCREENS\\NOON.SCR SCREENS", Source::copied, Target::accessDenied},
      {"copy SCREENS\\NOON.SCR screens\\", Source::copied, Target::accessDenied},
      {"copy SCREENS\\NOON.SCR SCREENS\\.", Source::copied, Target::accessDenied},
      {"copy A.SCR LINK.SCR", Source::copied, Target::accessDenied},
      {"copy SCREENS\\*.SCR SCREENS", Source::copied, Target::accessDenied},
      {"copy *.SCR", Source::copied, Target::accessDenied},
      {"copy A.S?R A.SCR", Source::copied, Target::accessDenied},
      // A later part of a join is overwritten before it is read; the first
      // part is appended to.
      {"copy A.SCR+B.SCR B.SCR", Source::copied, Target::accessDenied},
      {"copy A.SCR+B.SCR .\\b.scr", Source::copied, Target::accessDenied},
      {"copy B.SCR+A.SCR+B.SCR", Source::copied, Target::accessDenied},
      {"copy A.SCR+B.SCR a.scr", Source::copied, Target::copied},
      {"copy A.SCR+B.SCR", Source::copied, Target::copied},
      {"copy SCREENS\\NOON.SCR+B.SCR OUT", Source::copied, Target::copied},
      // Devices, as a source or as the file written.
      {"copy NUL X.DAT", Source::accessDenied, Target::copied},
      {"copy nul.scr X.DAT", Source::accessDenied, Target::copied},
      {"copy SCREENS\\Nul.Txt X.DAT", Source::accessDenied, Target::copied},
      {"copy CON X.DAT", Source::accessDenied, Target::copied},
      {"copy Con.Scr X.DAT", Source::accessDenied, Target::copied},
      {"copy PRN X.DAT", Source::accessDenied, Target::copied},
      {"copy AUX X.DAT", Source::accessDenied, Target::copied},
      {"copy COM1 X.DAT", Source::accessDenied, Target::copied},
      {"copy lpt2.scr X.DAT", Source::accessDenied, Target::copied},
      {"copy CONIN$ X.DAT", Source::accessDenied, Target::copied},
      {"copy A.SCR+NUL X.DAT", Source::accessDenied, Target::copied},
      {"copy A.SCR NUL", Source::copied, Target::accessDenied},
      {"copy A.SCR con", Source::copied, Target::accessDenied},
      {"copy A.SCR OUT\\LPT1.DAT", Source::copied, Target::accessDenied},
      {"copy A.SCR COM3", Source::copied, Target::accessDenied},
      // The system's own devices, which wine shows as character devices.
      {"copy Z:\\dev\\zero X.DAT", Source::accessDenied, Target::copied},
      {"copy A.SCR Z:\\dev\\null", Source::copied, Target::accessDenied},
      // Names cmd.exe cannot write under.
      {"copy A.SCR A.S?R", Source::copied, Target::accessDenied},
      {"copy SCREENS\\*.SCR OUT\\*.SCR", Source::copied, Target::accessDenied},
      {"copy A.SCR \"\"", Source::copied, Target::accessDenied},
      {"copy A.SCR \"X<Y.DAT\"", Source::copied, Target::accessDenied},
      {"copy A.SCR \"OUT\\\\X|Y.DAT\"", Source::copied, Target::accessDenied},
      // What is neither: the copies that run.
      {"copy A.SCR X.DAT", Source::copied, Target::copied},
      {"copy A.SCR SCREENS", Source::copied, Target::copied},
      {"copy SCREENS\\NOON.SCR", Source::copied, Target::copied},
      {"copy SCREENS\\*.SCR", Source::copied, Target::copied},
      {"copy SCREENS\\*.SCR OUT", Source::copied, Target::copied},
      {"copy *.SCR X.DAT", Source::copied, Target::copied},
      {"copy NULL.SCR X.DAT", Source::sourceNotFound, Target::copied},
  };
  WindowsCopyPreviewer previewer;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    CopyPreview preview = previewer.preview(c.command);
    EXPECT_EQ(wordsOf(preview), Words::copied);
    EXPECT_EQ(sourceOf(preview), c.source);
    EXPECT_EQ(targetOf(preview), c.target) << preview.writesName;
  }
  EXPECT_EQ(scratch.read("A.SCR"), "a");
  EXPECT_EQ(scratch.read("B.SCR"), "b");
}

}  // namespace
}  // namespace kelvoma::platform
