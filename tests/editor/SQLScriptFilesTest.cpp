// The script file of an SQL tab: encodings kept on the way back, writes that never leave half a file,
// the caption and saved state, the program's own files in the settings folder, and the questions.

#include "SQLViewModel.h"

#include "BaseSettings.h"
#include "EditorTestSettings.h"
#include "Folders.h"
#include "EncodingDetectorCharset.h"
#include "ServiceScope.h"
#include "System.FileTools.h"
#include "System.Services.h"
#include "TestSupport.h"
#include "UI.Dialogs.Intf.h"
#include "UI.OpenDialog.Intf.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <deque>
#include <optional>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

struct TQuestion {
  QString Caption;
  QString Prompt;
  QStringList Options;
};

// Answers option questions from a queue; a question nobody expected gets the cancel answer.
class TScriptedOptions : public IOptionDialog {
public:
  static inline QList<TQuestion> Asked;
  static inline std::deque<int> Answers;
  int GetOption(const QString& Caption, const QString& Prompt, const QStringList& Options, int, int Cancel) override {
    Asked.append({Caption, Prompt, Options});
    if (Answers.empty())
      return Cancel;
    const int answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
};

// The file dialog: answers with the next queued name, an empty one cancels.
class TScriptedFileDialog : public IOpenDialog {
public:
  static inline std::deque<QString> Answers;
  static inline QList<bool> SaveModes;
  static inline QString LastFilter;
  QString GetDefaultExt() override { return FDefaultExt; }
  TDroqFileName GetFileName() override { return FFileName; }
  QString GetFilter() override { return LastFilter; }
  QString GetInitialDir() override { return FInitialDir; }
  TOpenOptions GetOptions() override { return FOptions; }
  QString GetTitle() override { return QString(); }
  void SetDefaultExt(const QString& Value) override { FDefaultExt = Value; }
  void SetFileName(const TDroqFileName& Value) override { FFileName = Value; }
  void SetFilter(const QString& Value) override { LastFilter = Value; }
  void SetInitialDir(const QString& Value) override { FInitialDir = Value; }
  void SetOptions(TOpenOptions Value) override { FOptions = Value; }
  void SetTitle(const QString&) override {}
  bool GetIsSaveDialog() override { return FSave; }
  void SetIsSaveDialog(bool Value) override { FSave = Value; }
  TOpenOptionsEx GetOptionsEx() override { return {}; }
  void SetOptionsEx(TOpenOptionsEx) override {}
  bool Execute() override {
    SaveModes.append(FSave);
    const QString answer = Answers.empty() ? QString() : Answers.front();
    if (!Answers.empty())
      Answers.pop_front();
    if (answer.isEmpty())
      return false;
    FFileName = answer;
    return true;
  }

private:
  QString FDefaultExt, FFileName, FInitialDir;
  TOpenOptions FOptions{};
  bool FSave = false;
};

class TScriptedOptionsFactory : public TServiceFactoryOf<TScriptedOptions, IOptionDialog> {
public:
  std::shared_ptr<TScriptedOptions> CreateService() const override { return std::make_shared<TScriptedOptions>(); }
};
class TScriptedFileDialogFactory : public TServiceFactoryOf<TScriptedFileDialog, IOpenDialog> {
public:
  std::shared_ptr<TScriptedFileDialog> CreateService() const override { return std::make_shared<TScriptedFileDialog>(); }
};

QByteArray ReadAll(const QString& FileName) {
  QFile file(FileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SQLScriptFilesTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Scope.emplace();
    // The program's charset detector, as start-up registers it.
    Scope->Start(EncodingCharsetModuleStart, EncodingCharsetModuleStop);
    RegisterServiceFactory<TScriptedOptionsFactory>();
    RegisterServiceFactory<TScriptedFileDialogFactory>();
  }
  static void TearDownTestSuite() { Scope.reset(); }
  void SetUp() override {
    Settings.SetDefaults();
    GEditorTestSettings = &Settings;
    TScriptedOptions::Asked.clear();
    TScriptedOptions::Answers.clear();
    TScriptedFileDialog::Answers.clear();
    TScriptedFileDialog::SaveModes.clear();
  }
  void TearDown() override { GEditorTestSettings = nullptr; }

  QString Write(const QString& Name, const QByteArray& Bytes) const {
    return Folders.WriteFile(QStringLiteral("scripts/") + Name, Bytes);
  }
  QString SettingsFolderFile(const QString& Name) const { return GetUserDataFolder() + QStringLiteral("Settings/") + Name; }

  static inline std::optional<TServiceScope> Scope;
  TTempDataFolder Folders;
  TQuenlorBaseSettings Settings;
  TQuenlorSQLViewModel Tab;
};

} // namespace

TEST_F(SQLScriptFilesTest, AFileIsWrittenBackInTheEncodingItCameIn) {
  // UTF-16 LE with its mark stays so.
  const QString wide = Write(QStringLiteral("wide.sql"), QByteArray("\xFF\xFE", 2) + QByteArray("s\0e\0l\0", 6));
  Tab.Open(wide);
  EXPECT_EQ(Tab.SQL(), QStringLiteral("sel"));
  Tab.SetSQL(QStringLiteral("select 'Ω'"));
  ASSERT_TRUE(Tab.Save());
  QByteArray expected("\xFF\xFE", 2);
  for (QChar c : QStringLiteral("select 'Ω'"))
    expected += QByteArray(reinterpret_cast<const char*>(&c), 2);
  EXPECT_EQ(ReadAll(wide), expected);

  // A tab never loaded from a file writes UTF-8 after its mark.
  TQuenlorSQLViewModel fresh;
  fresh.SetSQL(QStringLiteral("select 'é'"));
  const QString x = Folders.Root() + QStringLiteral("/scripts/x.sql");
  ASSERT_TRUE(fresh.SaveAs(x));
  EXPECT_EQ(ReadAll(x), QByteArray("\xEF\xBB\xBF") + QStringLiteral("select 'é'").toUtf8());
  EXPECT_EQ(fresh.Encoding(), QString());
}

TEST_F(SQLScriptFilesTest, ACharacterThe8BitEncodingLacksIsNeverWrittenSilently) {
  const QByteArray latin = "-- Les donn\xE9""es du caf\xE9 et de la cr\xE8me br\xFBl\xE9""e, d\xE9j\xE0 vues \xE0 l'\xE9t\xE9.\n"
                           "select * from t where nom = 'Andr\xE9' and ville = 'Montr\xE9""al';\n";
  const QString file = Write(QStringLiteral("cp.sql"), latin);
  Tab.Open(file);
  ASSERT_FALSE(Tab.Encoding().startsWith(QLatin1String("UTF"))) << qPrintable(Tab.Encoding());
  Tab.SetSQL(Tab.SQL() + QStringLiteral("-- Ω\n"));

  // Cancel: nothing written, still modified.
  TScriptedOptions::Answers = {1};
  EXPECT_FALSE(Tab.Save());
  ASSERT_EQ(TScriptedOptions::Asked.size(), 1);
  EXPECT_EQ(ReadAll(file), latin);
  EXPECT_EQ(Tab.FileNameCaption(), QStringLiteral("*cp.sql"));

  // Without anyone to ask (auto-save) it is refused with the reason.
  EXPECT_THROW(Tab.SaveAs(file, false), Exception);
  EXPECT_EQ(ReadAll(file), latin);

  // Agreeing writes UTF-8 with its mark from then on.
  TScriptedOptions::Answers = {0};
  EXPECT_TRUE(Tab.Save());
  EXPECT_EQ(ReadAll(file), QByteArray("\xEF\xBB\xBF") + Tab.SQL().toUtf8());
  EXPECT_EQ(Tab.Encoding(), QStringLiteral("UTF-8"));
}

TEST_F(SQLScriptFilesTest, AFailedWriteLeavesTheOldFileAndTheTabUnsaved) {
  const QByteArray old = "select 1;\n";
  const QString file = Write(QStringLiteral("report.sql"), old);
  Tab.Open(file);
  Tab.SetSQL(QString(4000, QLatin1Char('x')));

  // A full disk: the engine of the file system refuses bytes beyond a small size.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  QString message;
  try {
    Tab.Save();
  } catch (const Exception& e) {
    message = e.Message();
  }
  setrlimit(RLIMIT_FSIZE, &saved);

  EXPECT_TRUE(message.contains(QLatin1String("report.sql"))) << qPrintable(message);
  EXPECT_EQ(ReadAll(file), old);
  EXPECT_FALSE(Tab.Saved());
  EXPECT_EQ(Tab.FileName(), file);
  EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("report.sql")});
}

TEST_F(SQLScriptFilesTest, TheCaptionFollowsTheFileAndTheSavedState) {
  EXPECT_EQ(Tab.FileNameCaption(), QStringLiteral("<Untitled>"));
  EXPECT_TRUE(Tab.Saved());
  Tab.SetSQL(QStringLiteral("select 1"));
  EXPECT_EQ(Tab.Title(), QStringLiteral("*<Untitled>"));
  EXPECT_EQ(Tab.FileNameHint(), QString());
  // Clearing an untitled tab leaves nothing to lose.
  Tab.SetSQL(QStringLiteral("  \n"));
  EXPECT_TRUE(Tab.Saved());
  EXPECT_EQ(Tab.Title(), QStringLiteral("<Untitled>"));

  const QString file = Write(QStringLiteral("report.sql"), "select 1;");
  Tab.Open(file);
  EXPECT_EQ(Tab.Title(), QStringLiteral("report.sql"));
  Tab.SetSQL(QString());
  EXPECT_EQ(Tab.Title(), QStringLiteral("*report.sql"));
  EXPECT_EQ(Tab.FileNameHint(), QLatin1Char('*') + file);
}

TEST_F(SQLScriptFilesTest, TheProgramsOwnFilesOpenUntitledAndStayOutOfTheRecentList) {
  const QString own = SettingsFolderFile(QStringLiteral("Query_1.sql"));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(own).absolutePath()));
  {
    QFile out(own);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("select 2;");
  }
  const QString mine = Write(QStringLiteral("mine.sql"), "select 3;");
  Settings.SetRecentSQLScripts({mine});

  // Reached through ".." it is the same folder.
  const QString roundabout = QFileInfo(own).absolutePath() + QStringLiteral("/../Settings/Query_1.sql");
  for (const QString& name : {own, roundabout}) {
    Tab.Open(name);
    EXPECT_EQ(Tab.FileName(), QString()) << qPrintable(name);
    EXPECT_EQ(Tab.Title(), QStringLiteral("<Untitled>"));
  }
  Tab.SetSQL(QStringLiteral("select 4;"));
  ASSERT_TRUE(Tab.SaveAs(own));
  EXPECT_EQ(Tab.FileName(), QString());
  EXPECT_TRUE(ReadAll(own).endsWith("select 4;"));
  EXPECT_EQ(Settings.RecentSQLScripts(), QStringList{mine});

  // Any other file goes first, once, whatever way it is named.
  const QString other = Write(QStringLiteral("other.sql"), "select 5;");
  Tab.Open(other);
  Tab.Open(QFileInfo(mine).absolutePath() + QStringLiteral("/./mine.sql"));
  EXPECT_EQ(Settings.RecentSQLScripts().size(), 2);
  EXPECT_TRUE(SameFileName(Settings.RecentSQLScripts().first(), mine));
}

TEST_F(SQLScriptFilesTest, UnsavedTextIsAskedForBeforeItIsLost) {
  const QString file = Write(QStringLiteral("next.sql"), "select 9;");
  Tab.SetSQL(QStringLiteral("select 'draft'"));

  // Opening over it: Cancel keeps the draft.
  TScriptedOptions::Answers = {2};
  Tab.Open(file);
  EXPECT_EQ(Tab.SQL(), QStringLiteral("select 'draft'"));
  ASSERT_EQ(TScriptedOptions::Asked.size(), 1);
  EXPECT_EQ(TScriptedOptions::Asked[0].Prompt, QStringLiteral("Save SQL script?"));
  EXPECT_EQ(TScriptedOptions::Asked[0].Options, QStringList({"Yes", "No", "Cancel"}));

  // Closing: Yes asks for a name, and a cancelled dialog keeps the tab open.
  TScriptedOptions::Answers = {0};
  EXPECT_FALSE(Tab.CanClose());
  EXPECT_EQ(TScriptedFileDialog::SaveModes, QList<bool>{true});
  EXPECT_TRUE(TScriptedFileDialog::LastFilter.startsWith(QLatin1String("SQL files (*.sql *.SQL);;")));

  // Yes with a name in a folder that does not exist yet creates it.
  const QString deep = Folders.Root() + QStringLiteral("/new/deeper/draft.sql");
  TScriptedOptions::Answers = {0};
  TScriptedFileDialog::Answers = {deep};
  EXPECT_TRUE(Tab.CanClose());
  EXPECT_EQ(Tab.FileName(), deep);
  EXPECT_EQ(Settings.RecentSQLScripts().value(0), deep);

  // No lets it close unsaved; a dropped file opens after the question.
  Tab.SetSQL(QStringLiteral("select 'changed'"));
  TScriptedOptions::Answers = {1};
  Tab.DropFile(nullptr, file);
  EXPECT_EQ(Tab.SQL(), QStringLiteral("select 9;"));
  EXPECT_EQ(ReadAll(deep), QByteArray("\xEF\xBB\xBF") + "select 'draft'");

  // A folder that cannot be made is named.
  Tab.SetSQL(QStringLiteral("select 1"));
  const QString blocked = Write(QStringLiteral("plain"), "x") + QStringLiteral("/sub/y.sql");
  try {
    Tab.SaveAs(blocked);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith(QLatin1String("Failed to create folder: "))) << qPrintable(e.Message());
  }
}
