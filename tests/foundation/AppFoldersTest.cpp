/*
 * Checks how the data folders are settled: a flag in the ini file chooses between the executable's
 * own folder and an application sub folder below the user and common folders. The portable case
 * writes its ini before FoldersModuleStart. Tests that ask AppFolders() do so between a module
 * start and the matching stop, and which module was started decides whether the answer carries the
 * sub folder.
 */
#include "AppFolders.h"
#include "Folders.h"
#include "IniFiles.h"
#include "SysUtils.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

class FoldersTest : public TempDataFolderTest {};

TEST_F(FoldersTest, PortableFlagFromIni) {
  struct Case {
    const char* ini;
    bool portable;
  };
  // Section and key match in any case, with blanks around the equals sign and CRLF line ends. The
  // value is taken as a number: 2 and -1 are true, 0 is false, and "yes" is false too.
  const Case cases[] = {
      {"[Settings]\nPortable=1\n", true},   {"[Settings]\nPortable=2\n", true},
      {"[settings]\nportable=-1\n", true},  {"[SETTINGS]\r\nPORTABLE = 1\r\n", true},
      {"[Settings]\nPortable=0\n", false},  {"[Settings]\nPortable=yes\n", false},
      {"[Settings]\nOther=1\n", false},     {"[Log]\nPortable=1\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    Folders.WriteIni(QString::fromUtf8(c.ini));
    EXPECT_EQ(ReadPortableSetting(), c.portable) << c.ini;
  }
}

TEST_F(FoldersTest, MissingIniGivesDefaults) {
  EXPECT_FALSE(ReadPortableSetting());
  const TIniFile ini(Folders.Root() + QStringLiteral("/none.ini"));
  EXPECT_TRUE(ini.ReadBool(QStringLiteral("Log"), QStringLiteral("Cached"), true));
}

TEST_F(FoldersTest, PortableFoldersAreTheExecutablesFolder) {
  Folders.WriteIni(QStringLiteral("[Settings]\nPortable=1\n"));
  FoldersModuleStart();
  const QString exeFolder = Folders.ExeFolder() + QLatin1Char('/');
  EXPECT_EQ(GetUserDataFolder(), exeFolder);
  EXPECT_EQ(GetCommonDataFolder(), exeFolder);
  EXPECT_EQ(AppFolders()->GetUserDataPath(), exeFolder);
  EXPECT_EQ(AppFolders()->GetCommonDataPath(), exeFolder);
  FoldersModuleStop();
}

TEST_F(FoldersTest, InstalledFoldersEndInTheApplicationSubFolder) {
  FoldersModuleStart();
  EXPECT_EQ(GetUserDataFolder(), Folders.UserFolder() + QStringLiteral("/Quenlor/Plurn 5 - 64bit/"));
  EXPECT_EQ(GetCommonDataFolder(), Folders.CommonFolder() + QStringLiteral("/Quenlor/Plurn 5 - 64bit/"));
  EXPECT_EQ(AppFolders()->GetUserDataPath(), GetUserDataFolder());
  EXPECT_EQ(AppFolders()->GetCommonDataPath(), GetCommonDataFolder());
  FoldersModuleStop();
}

TEST_F(FoldersTest, LibraryServiceGivesBareFolders) {
  AppFoldersModuleStart();
  EXPECT_EQ(AppFolders()->GetUserDataPath(), Folders.UserFolder() + QLatin1Char('/'));
  EXPECT_EQ(AppFolders()->GetCommonDataPath(), Folders.CommonFolder() + QLatin1Char('/'));
  AppFoldersModuleStop();
}

TEST_F(FoldersTest, UndeterminedFolderIsAnErrorNotARelativePath) {
  // A relative path would depend on the current directory, so both getters throw rather than hand
  // it on.
  SetSpecialFolderOverride(QStringLiteral("relative/path"), QStringLiteral("relative/common"));
  EXPECT_THROW(GetUserDataFolder(), EInOutError);
  EXPECT_THROW(GetCommonDataFolder(), EInOutError);
}

TEST(IniFileTest, FirstOccurrenceAndComments) {
  TTempDataFolder folders;
  const QString name = folders.WriteFile(QStringLiteral("x.ini"), "; comment\n[A]\nk=5\nk=7\n# other\n[B]\nk=x\n");
  const TIniFile ini(name);
  // The first k in [A] wins, giving 5 and not 7. In [B] the value x is no integer, so the caller's
  // 9 comes back although the key exists.
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("a"), QStringLiteral("K"), 0), 5);
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("B"), QStringLiteral("k"), 9), 9);
  EXPECT_TRUE(ini.ValueExists(QStringLiteral("b"), QStringLiteral("K")));
}

} // namespace
