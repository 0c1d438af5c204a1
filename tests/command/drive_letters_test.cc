// Drive letters: which names are on a drive, and which drives are mapped.
#include "command/drive_letters.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace kelvoma::command {
namespace {

// Checks drive names in two stages. splitDrive works on the text alone, giving an upper-case
// letter and the rest, or letter 0 and the whole name. The mapping functions then look the letter
// up in the KELVOMA_DRIVE_ variables, which belong to the whole process, so the fixture clears
// them around each test.
TEST(SplitDriveTest, TakesOneLetterAndAColonAtTheStart) {
  struct Case {
    const char* written;
    char letter;
    const char* rest;
  };
  const Case cases[] = {
      {"C:\\BBS\\LOGO.ANS", 'C', "\\BBS\\LOGO.ANS"},
      {"c:LOGO.ANS", 'C', "LOGO.ANS"},
      {"z:", 'Z', ""},
      {"C:/x", 'C', "/x"},
      {"LOGO.ANS", 0, "LOGO.ANS"},
      {"CC:\\X", 0, "CC:\\X"},  // two letters: a name of this system
      {"1:\\X", 0, "1:\\X"},
      {":X", 0, ":X"},
      {"\\C:\\X", 0, "\\C:\\X"},
      {"\xc4:X", 0, "\xc4:X"},  // no letter outside ASCII
      {"C", 0, "C"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    DriveName name = splitDrive(c.written);
    EXPECT_EQ(name.letter, c.letter) << c.written;
    EXPECT_EQ(name.rest, c.rest) << c.written;
  }
}

class DriveMappingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (char letter = 'A'; letter <= 'Z'; ++letter) unsetenv(variable(letter).c_str());
  }
  // Clears again so that no mapping reaches later tests in the same process.
  void TearDown() override { SetUp(); }
  static std::string variable(char letter) { return std::string("KELVOMA_DRIVE_") + letter; }
};

TEST_F(DriveMappingTest, MapsOnlyAbsoluteDirectories) {
  setenv("KELVOMA_DRIVE_C", "/srv/bbs", 1);
  setenv("KELVOMA_DRIVE_D", "relative/dir", 1);
  setenv("KELVOMA_DRIVE_E", "", 1);
  setenv("kelvoma_drive_f", "/lower", 1);  // the variable's letter is upper case
  EXPECT_EQ(driveDirectory('C'), std::optional<std::string>("/srv/bbs"));
  EXPECT_EQ(driveDirectory('D'), std::nullopt);
  EXPECT_EQ(driveDirectory('E'), std::nullopt);
  EXPECT_EQ(driveDirectory('F'), std::nullopt);
  EXPECT_EQ(driveDirectory('G'), std::nullopt);
  // The fixture clears upper-case names only, so this one has to be removed here.
  unsetenv("kelvoma_drive_f");
}

TEST_F(DriveMappingTest, SpellsNamesOnMappedDrivesAsThisSystemDoes) {
  setenv("KELVOMA_DRIVE_C", "/srv/bbs", 1);
  EXPECT_TRUE(driveIsMapped("c:\\LOGO.ANS"));
  // A name without a drive counts as mapped, since it needs no directory.
  EXPECT_TRUE(driveIsMapped("LOGO.ANS"));
  EXPECT_FALSE(driveIsMapped("D:\\LOGO.ANS"));
  EXPECT_FALSE(driveIsMapped("d:"));
  // The directory, a slash and the rest are simply joined; backslashes stay as written, and the
  // rest's leading one does not replace the slash.
  EXPECT_EQ(withDriveDirectory("C:\\DEV\\NULL"),
            std::optional<std::string>("/srv/bbs/\\DEV\\NULL"));
  EXPECT_EQ(withDriveDirectory("C:"), std::optional<std::string>("/srv/bbs/"));
  EXPECT_EQ(withDriveDirectory("/dev/null"), std::optional<std::string>("/dev/null"));
  EXPECT_EQ(withDriveDirectory("D:X"), std::nullopt);
}

}  // namespace
}  // namespace kelvoma::command
