/*
 * Runs the settings module against real files in a temporary data folder and checks which file is
 * read, what is written at the stop and how damaged input is handled. A test usually puts bytes in
 * place with Write, starts the module, looks at the live object through Current, then stops the
 * module and reads the file again. Load problems do not reach the test as exceptions: the handler
 * set in SetUp collects their messages in Reports. The order matters, as the user file is saved at
 * the stop and so has its new content only afterwards.
 */
#include "DataProtection.h"
#include "Settings.h"
#include "System.Services.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so checks for absence
// use QFileInfo::exists instead.
QByteArray ReadAll(const QString& FileName) {
  QFile file(FileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool IsAscii(const QByteArray& Data) {
  // Where char is signed, a byte such as 0xC3 is negative and would pass a plain comparison with
  // 0x7F, hence the cast.
  for (const char c : Data)
    if (static_cast<unsigned char>(c) > 0x7F)
      return false;
  return true;
}

class SettingsFileTest : public TempDataFolderTest {
protected:
  void SetUp() override {
    // Nothing here may reach the user's own Secret Service: none answers.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    // The lambda holds a pointer to this fixture, so the handler has to be cleared before the
    // fixture is destroyed.
    SetExceptionHandler([this](std::exception_ptr e) { Reports.append(ExceptionMessage(e)); });
  }
  void TearDown() override {
    // Some tests stop the module themselves. The registered service shows whether it still runs,
    // and the handler goes last so that a report made during the stop still has a place to go.
    if (TryGetService<IUISettings>())
      SettingsModuleStop();
    SetExceptionHandler(nullptr);
  }

  // The pointer is borrowed from the running module. The tests ask for it anew each time, because
  // a restart may bring another object.
  static TQuenlorSettings* Current() { return dynamic_cast<TQuenlorSettings*>(GetUISettings().get()); }

  // A settings file as the program writes it, after Change was applied to fresh settings.
  static QByteArray SettingsText(const std::function<void(TQuenlorSettings&)>& Change) {
    // This object never passes through the module, so the text holds the state of a new object
    // plus Change, without what a module start adds.
    TQuenlorSettings settings;
    Change(settings);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("s.json"));
    SaveSettingsToFile(&settings, name);
    // The bytes are read before dir goes out of scope, which deletes the folder and the file in
    // it.
    return ReadAll(name);
  }

  QString UserFile() const { return UserSettingsFileName(); }
  QString CommonFile() const { return CommonSettingsFileName(); }
  void Write(const QString& FileName, const QByteArray& Data) const {
    // WriteFile is given a path relative to the root, while UserFile and CommonFile are absolute,
    // hence the conversion.
    Folders.WriteFile(QDir(Folders.Root()).relativeFilePath(FileName), Data);
  }
  // Gives bare names, so callers join them with the folder again. The pattern needs something
  // between "Settings.json." and ".bak", which leaves out the settings file itself.
  QStringList Backups() const {
    return QFileInfo(UserFile()).dir().entryList({QStringLiteral("Settings.json.*.bak")}, QDir::Files);
  }

  QStringList Reports;
};

TEST_F(SettingsFileTest, WithoutFilesTheDefaultsApplyAndTheUserFileIsWrittenAtTheEnd) {
  SettingsModuleStart();
  EXPECT_EQ(Current()->Language(), QStringLiteral("English"));
  EXPECT_TRUE(Current()->AlignmentFixed());
  // A new object has taLeftJustify and AlignmentFixed false. The start changes both even when
  // there is no file to load.
  EXPECT_EQ(Current()->HorzAlignment(), taDefault);
  EXPECT_GT(Current()->TypeMappings()->Count(), 0);
  EXPECT_FALSE(QFileInfo::exists(UserFile())) << "nothing is written while the program runs";
  SettingsModuleStop();

  const QByteArray content = ReadAll(UserFile());
  EXPECT_TRUE(content.startsWith(R"({"Type":"TQuenlorSettings","Value":{"Language":"English",)"));
  EXPECT_TRUE(content.endsWith("}}\r\n"));
  // The single line feed is the one in the closing CR LF, so the whole document stands on one
  // line.
  EXPECT_EQ(content.count('\n'), 1);
  EXPECT_TRUE(IsAscii(content));
  // The owner's bits are left out of the mask. An empty result therefore means that nobody but the
  // owner has access.
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                          QFileDevice::WriteOther | QFileDevice::ExeGroup | QFileDevice::ExeOther;
  EXPECT_EQ(QFile::permissions(UserFile()) & others, QFileDevice::Permissions());
  // The save went through a temporary file that is gone.
  EXPECT_EQ(QFileInfo(UserFile()).dir().entryList(QDir::Files), QStringList{QStringLiteral("Settings.json")});
  EXPECT_FALSE(QFileInfo::exists(CommonFile()));
  EXPECT_TRUE(Reports.isEmpty());
}

TEST_F(SettingsFileTest, TheCommonFileIsReadWhenTheUserHasNoneButChoosesNoCodeToLoad) {
  const QByteArray common = SettingsText([](TQuenlorSettings& s) {
    s.SetLanguage(QStringLiteral("Deutsch"));
    s.SetTabWidth(4);
    s.SetSQLiteLibrary(QStringLiteral("/tmp/other-engine.so"));
    auto* extension = new TSQLiteExtension;
    extension->SetFileName(QStringLiteral("/tmp/auto.so"));
    s.AutoExtensions()->Add(extension);
    // One cache item gets both an extension and a database item. After the load the first must be
    // gone and the second present, which shows that the filter reaches into nested objects without
    // dropping the whole item.
    auto* item = new TDbCacheItem;
    item->SetFileName(QStringLiteral("/data/a.db"));
    item->Extensions()->Add(new TSQLiteExtension);
    item->DbItems()->Add(new TDbItem);
    s.DbCache()->Add(item);
  });
  Write(CommonFile(), common);
  SettingsModuleStart();
  EXPECT_EQ(Current()->Language(), QStringLiteral("Deutsch"));
  EXPECT_EQ(Current()->TabWidth(), 4);
  EXPECT_EQ(Current()->SQLiteLibrary(), QString());
  EXPECT_EQ(Current()->AutoExtensions()->Count(), 0);
  ASSERT_EQ(Current()->DbCache()->Count(), 1);
  EXPECT_EQ(Current()->DbCache()->Items(0)->FileName(), QStringLiteral("/data/a.db"));
  EXPECT_EQ(Current()->DbCache()->Items(0)->DbItems()->Count(), 1);
  EXPECT_EQ(Current()->DbCache()->Items(0)->Extensions()->Count(), 0);
  SettingsModuleStop();
  // The stop wrote the common choice into the user's file, while the common file keeps its exact
  // bytes.
  EXPECT_TRUE(ReadAll(UserFile()).contains(R"("Language":"Deutsch")"));
  EXPECT_EQ(ReadAll(CommonFile()), common);

  // The user's own file does choose them.
  Write(UserFile(), common);
  // The bytes are the same as before, so the different outcome can only come from the file they
  // were read from.
  SettingsModuleStart();
  EXPECT_EQ(Current()->SQLiteLibrary(), QStringLiteral("/tmp/other-engine.so"));
  EXPECT_EQ(Current()->AutoExtensions()->Count(), 1);
  EXPECT_EQ(Current()->DbCache()->Items(0)->Extensions()->Count(), 1);
}

TEST_F(SettingsFileTest, AnUnreadableUserFileIsKeptAsABackupAndReported) {
  struct TCase {
    const char* Name;
    QByteArray Content;
  };
  // The cases fail at different stages: text cut off in the middle, a proper object naming a
  // foreign class, and valid JSON that is an array.
  const TCase cases[] = {
      {"not JSON", "{\"Type\":\"TQuenlorSettings\",\"Value\":{\"Language\":"},
      {"another class", R"({"Type":"TOtherSettings","Value":{"Language":"Deutsch"}})"},
      {"not an object", "[1]"},
  };
  // The common file holds another language than the default, so "English" below proves that a
  // damaged user file does not fall back to it.
  Write(CommonFile(), SettingsText([](TQuenlorSettings& s) { s.SetLanguage(QStringLiteral("Deutsch")); }));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Backups of the previous round are removed, so the count of one below belongs to the current
    // case.
    for (const QString& backup : Backups())
      QFile::remove(QFileInfo(UserFile()).dir().filePath(backup));
    Reports.clear();
    Write(UserFile(), c.Content);
    SettingsModuleStart();
    EXPECT_EQ(Current()->Language(), QStringLiteral("English")) << "neither file is read";
    ASSERT_EQ(Reports.size(), 1);
    EXPECT_TRUE(Reports.at(0).contains(QStringLiteral("could not be read"))) << Reports.at(0).toStdString();
    ASSERT_EQ(Backups().size(), 1);
    EXPECT_EQ(ReadAll(QFileInfo(UserFile()).dir().filePath(Backups().at(0))), c.Content);
    SettingsModuleStop();
    // Once the backup exists, the stop may replace the damaged file with a proper one.
    EXPECT_TRUE(ReadAll(UserFile()).startsWith(R"({"Type":"TQuenlorSettings")"));
  }
}

TEST_F(SettingsFileTest, AnEmptyUserFileGivesTheDefaults) {
  Write(CommonFile(), SettingsText([](TQuenlorSettings& s) { s.SetLanguage(QStringLiteral("Deutsch")); }));
  // A file of zero bytes still counts as the user's own: the common "Deutsch" is not taken, yet
  // there is neither a report nor a backup.
  Write(UserFile(), QByteArray());
  SettingsModuleStart();
  EXPECT_EQ(Current()->Language(), QStringLiteral("English"));
  EXPECT_TRUE(Reports.isEmpty());
  EXPECT_TRUE(Backups().isEmpty());
}

TEST_F(SettingsFileTest, OneUnknownEnumerationNameLeavesEveryOtherKeyRead) {
  QByteArray text = SettingsText([](TQuenlorSettings& s) {
    s.SetLanguage(QStringLiteral("Deutsch"));
    s.SetTabWidth(7);
    s.SetShowResults(srText);
    s.SetShowImages(true);
  });
  // Without this check a changed spelling would make the replacement do nothing, and the test
  // would pass a valid file.
  ASSERT_TRUE(text.contains(R"("ShowResults":"srText")"));
  text.replace(R"("ShowResults":"srText")", R"("ShowResults":"srChart")");
  Write(UserFile(), text);
  SettingsModuleStart();
  EXPECT_EQ(Current()->Language(), QStringLiteral("Deutsch"));
  EXPECT_EQ(Current()->TabWidth(), 7);
  EXPECT_TRUE(Current()->ShowImages());
  // The unknown name leaves this property at its default, srGrid, and not at the srText set above.
  EXPECT_EQ(Current()->ShowResults(), srGrid);
  // The file is not read whole: it is kept before the next save replaces it.
  EXPECT_EQ(Reports.size(), 1);
  ASSERT_EQ(Backups().size(), 1);
  EXPECT_TRUE(ReadAll(QFileInfo(UserFile()).dir().filePath(Backups().at(0))).contains("srChart"));
}

TEST_F(SettingsFileTest, AUserFileThatCannotBeBackedUpIsNeverReplaced) {
  // A folder where the file should be: it cannot be read, nor copied.
  QDir().mkpath(UserFile());
  SettingsModuleStart();
  EXPECT_EQ(Reports.size(), 1);
  // The stop would normally save. Here it has to skip that quietly, and the folder stays in place.
  EXPECT_NO_THROW(SettingsModuleStop());
  EXPECT_TRUE(QFileInfo(UserFile()).isDir());
}

TEST_F(SettingsFileTest, AFolderThatCannotBeMadeFailsTheSave) {
  TQuenlorSettings settings;
  // A regular file takes the place of a parent folder, so creating "blocker/Settings" has to fail.
  Write(QStringLiteral("%1/blocker").arg(Folders.Root()), "a file");
  const QString folder = Folders.Root() + QStringLiteral("/blocker/Settings");
  try {
    SaveSettingsToFile(&settings, folder + QStringLiteral("/Settings.json"));
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Failed to create folder: ") + folder + QLatin1Char('/'));
  }
  EXPECT_EQ(ReadAll(Folders.Root() + QStringLiteral("/blocker")), QByteArray("a file"));
}

// Without a Secret Service a key still loads as it stands, but is never written.
TEST_F(SettingsFileTest, WithoutASecretServiceKeysAreNotRememberedAndTheUserIsToldOnce) {
  // The order of the replacements matters. The longest pattern fills the TDbItem key first; the
  // last one then finds only the cache item's key still empty. Its opening quote keeps it from
  // matching inside "DefaultEncryptionKey".
  Write(UserFile(), SettingsText([](TQuenlorSettings& s) {
                      s.SetLanguage(QStringLiteral("Deutsch"));
                      s.DbCache()->Add(new TDbCacheItem);
                      s.DbCache()->Items(0)->DbItems()->Add(new TDbItem);
                    })
                        .replace(R"("Type":"TDbItem","Value":{"FileName":"","AliasName":"","EncryptionKey":"")",
                                 R"("Type":"TDbItem","Value":{"FileName":"","AliasName":"","EncryptionKey":")" +
                                     cProtectedKeyPrefix.toLatin1() + R"(AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")")
                        .replace(R"("DefaultEncryptionKey":"")", R"("DefaultEncryptionKey":"typed secret")")
                        .replace(R"("EncryptionKey":"")", R"("EncryptionKey":"x'0A1B2C3D'")"));
  SettingsModuleStart();
  EXPECT_EQ(Current()->DefaultEncryptionKey(), QStringLiteral("typed secret"));
  EXPECT_EQ(Current()->DbCache()->Items(0)->EncryptionKey(), QStringLiteral("x'0A1B2C3D'"));
  // A key protected earlier cannot be opened now, and is kept as it is.
  const QString unopened = cProtectedKeyPrefix + QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
  EXPECT_EQ(Current()->DbCache()->Items(0)->DbItems()->Items(0)->EncryptionKey(), unopened);
  ASSERT_EQ(Reports.size(), 1);
  EXPECT_TRUE(Reports.at(0).startsWith(QStringLiteral("Encryption keys cannot be remembered: No Secret Service")))
      << Reports.at(0).toStdString();
  Reports.clear();
  // The prefix alone does not let a key through: this value starts like the unopened one, but the
  // file must show an empty default key.
  Current()->SetDefaultEncryptionKey(unopened + QStringLiteral("typed"));
  // Together with the stop this makes two saves, and neither may repeat the report.
  SaveSettings();
  SettingsModuleStop();
  EXPECT_TRUE(Reports.isEmpty()) << "told once, at the load";
  const QByteArray saved = ReadAll(UserFile());
  EXPECT_FALSE(saved.contains("typed secret"));
  EXPECT_FALSE(saved.contains("0A1B2C3D"));
  EXPECT_TRUE(saved.contains(R"("DefaultEncryptionKey":"")"));
  EXPECT_TRUE(saved.contains(R"("EncryptionKey":"")"));
  EXPECT_TRUE(saved.contains(R"("EncryptionKey":")" + unopened.toLatin1() + '"'));
  EXPECT_TRUE(saved.contains(R"("Language":"Deutsch")"));

  TUserDataProtector protector;
  EXPECT_THROW(protector.Protect("x"), EDataProtectionUnavailable);
  EXPECT_THROW(protector.Unprotect(QByteArray(40, 'x')), EDataProtectionUnavailable);
}

} // namespace
