// Windows path names read from their bytes: the parent a copy writes into,
// the last component, and which names are devices. Runs natively and under
// wine.
#include "platform/windows/path_names.h"

#include <gtest/gtest.h>

namespace kelvoma::platform {
namespace {

// A bare name has the parent ".", and a root or drive keeps its mark: \NOON.SCR gives "\" and
// C:NOON.SCR gives "C:", since "C:\" would be another directory. A trailing separator leaves the
// last component empty.
TEST(PathNames, ParentAndLastComponent) {
  const struct {
    const char* name;
    const char* parent;
    const char* last;
  } cases[] = {
      {"A.SCR", ".", "A.SCR"},
      {"SCREENS\\NOON.SCR", "SCREENS", "NOON.SCR"},
      {"SCREENS/NOON.SCR", "SCREENS", "NOON.SCR"},
      {"A\\B\\C", "A\\B", "C"},
      {"\\NOON.SCR", "\\", "NOON.SCR"},
      {"C:NOON.SCR", "C:", "NOON.SCR"},
      {"C:\\NOON.SCR", "C:\\", "NOON.SCR"},
      {"C:\\SCREENS\\NOON.SCR", "C:\\SCREENS", "NOON.SCR"},
      {"OUT\\", "OUT", ""},
      {"", ".", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parentOf(c.name), c.parent);
    EXPECT_EQ(lastComponent(c.name), c.last);
  }
  EXPECT_EQ(inDirectory("OUT", "A.SCR"), "OUT\\A.SCR");
  EXPECT_EQ(inDirectory("OUT\\", "A.SCR"), "OUT\\A.SCR");
  // No separator may be added after a drive's colon: C:\A.SCR lies in the root, C:A.SCR in the
  // drive's current directory.
  EXPECT_EQ(inDirectory("C:", "A.SCR"), "C:A.SCR");
  EXPECT_EQ(inDirectory("", "A.SCR"), "A.SCR");
  EXPECT_TRUE(isPathSeparator('\\'));
  EXPECT_TRUE(isPathSeparator('/'));
  EXPECT_FALSE(isPathSeparator(':'));
  EXPECT_FALSE(isPathSeparator(' '));
}

TEST(PathNames, DevicesInAnyCaseWithAnExtensionInAnyDirectory) {
  // An extension, a trailing colon or dot, or a blank before the extension leaves the name a
  // device.
  for (const char* device :
       {"NUL",      "nul",  "Nul.Scr", "NUL.TXT", "NUL:",    "SCREENS\\NUL", "C:\\X\\nul.scr",
        "C:NUL",    "CON",  "con.scr", "PRN",     "AUX",     "aux.dat",      "COM1",
        "com9.scr", "LPT1", "Lpt9.x",  "CONIN$",  "conout$", "NUL .SCR",     "NUL."})
    EXPECT_TRUE(isDeviceName(device)) << device;
  // Only the last component counts, so NUL\A.SCR is a file, and COM and LPT need exactly one digit
  // from 1 to 9.
  for (const char* file : {"NULL", "NUL2", "ANUL", "CONSOLE", "COM0", "LPT0", "COM10", "COM", "LPT",
                           "C:", "NUL\\A.SCR", "SCREENS\\NOON.SCR", "", ".NUL"})
    EXPECT_FALSE(isDeviceName(file)) << file;
  for (const char* refused : {"X<Y.DAT", "X>Y", "A|B", "TAB\tNAME", "OUT\\\x01"})
    EXPECT_TRUE(hasByteNoFileNameTakes(refused)) << refused;
  // Wildcards, separators and colons pass this check; hasWildcards finds the ? in A.S?R
  // separately.
  for (const char* taken : {"X.DAT", "C:\\OUT\\A B.DAT", "X.DAT:S", "A.S?R", "100%.DAT"})
    EXPECT_FALSE(hasByteNoFileNameTakes(taken)) << taken;
  EXPECT_TRUE(hasWildcards("A.S?R"));
  EXPECT_TRUE(hasWildcards("*.SCR"));
  EXPECT_FALSE(hasWildcards("A.SCR"));
}

}  // namespace
}  // namespace kelvoma::platform
