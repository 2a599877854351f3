// Every road into the window: aliases, key retries on the engine with keys and without, new files,
// the recent list, drops, the command line, attach and detach, close and rename. The dialogs are the
// real ones, answered while they run modally.

#include "MainViewModel.h"
#include "DatabaseCommands.h"

#include "AppFolders.h"
#include "Button.h"
#include "ComboBox.h"
#include "DbCacheSettings.Intf.h"
#include "Dialogs.PasswordInput.h"
#include "Edit.h"
#include "Memo.h"
#include "ObjectEditorWidgetsModules.h"
#include "SQLViewModel.h"
#include "SQLite3.Driver.h"
#include "Settings.h"
#include "System.FileTools.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"
#include "DialogAnswers.h"
#include "TestSupport.h"
#include "TreeFixtures.h"
#include "WidgetOpenDialog.h"
#include "UxGuide.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <deque>
#include <functional>

namespace {

// Answers of the alias, key, file and message dialogs.
TDialogAnswers::TAnswer TypeAlias(const QString& Alias, QString* Proposed = nullptr) {
  // The answer runs later, when the alias dialog shows, so Alias and the pointer are captured by
  // value. The string behind Proposed must still be alive at that time.
  return [=](QWidget* form) {
    auto* edit = Child<TDroqEdit>(form, QStringLiteral("edtAlias"));
    // Read before setText, which would replace the text the dialog proposed.
    if (Proposed)
      *Proposed = edit->text();
    edit->setText(Alias);
    Child<TDroqButton>(form, QStringLiteral("btnOK"))->click();
  };
}
TDialogAnswers::TAnswer ChooseFile(const QString& FileName) {
  return [=](QWidget* form) {
    // Null if the form is some other dialog. The assert then leaves this answer and nothing is
    // chosen.
    auto* dialog = qobject_cast<QFileDialog*>(form);
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(FileName);
    // QFileDialog declares accept as protected, so it is invoked by name through the meta-object
    // and still reaches the dialog's own override.
    QMetaObject::invokeMethod(dialog, "accept");
  };
}
TDialogAnswers::TAnswer ReadMessage(QString* Text) {
  return [=](QWidget* form) {
    QStringList texts;
    // Gathers the texts of the labels at any depth of the form and leaves out the empty ones:
    // labels "", "A" and "B" give "A|B". Callers look for a part of the result, so captions or
    // other labels beside the message do no harm.
    for (const QLabel* label : form->findChildren<QLabel*>())
      if (!label->text().isEmpty())
        texts.append(label->text());
    *Text = texts.join(u'|');
    // Closes the dialog after its labels were read; the command that showed it modally can then
    // return.
    qobject_cast<QDialog*>(form)->reject();
  };
}

// A file that can't be opened gives the same empty array as an empty file, so a caller that
// compares with expected bytes fails in both cases.
QByteArray ReadAll(const QString& FileName) {
  QFile file(FileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The message of what Call raises; empty when it raises nothing.
QString Raised(const std::function<void()>& Call) {
  // Catches the program's Exception only; anything else passes through to the test. An Exception
  // with an empty message would look like a call that raised nothing.
  try {
    Call();
  } catch (const Exception& e) {
    return e.Message();
  }
  return QString();
}

// The modules are shared by the whole suite, while the folder, the model and the dialog answers
// are new for each test. A test calls Make first, because the engine that model loads is the one
// MakeDatabase writes with. TearDown runs before the members are destroyed, so the model goes
// while its temporary folder still exists.
class OpenDatabasesTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Modules is an optional so that the scope starts and ends with the suite, through emplace
    // here and reset in TearDownTestSuite, and not with the program's static objects.
    Modules.emplace();
    StartMainViewModelModules(*Modules);
    Modules->Start(UxGuideModuleStart, UxGuideModuleStop);
    Modules->Start(ObjectEditorWidgetsModulesStart, ObjectEditorWidgetsModulesStop);
    // This module is given an empty function to stop it.
    Modules->Start(WidgetOpenDialogModuleStart, [] {});
  }
  static void TearDownTestSuite() { Modules.reset(); }

  // Folders is a member and therefore ready before SetUp runs. Both settings paths are redirected
  // into it before the settings module starts.
  void SetUp() override {
    // Qt's file dialog keeps its history in the user's Qt settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Folders.Root() + QStringLiteral("/qt"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Folders.Root() + QStringLiteral("/qt"));
    SettingsModuleStart();
    // SQLite makes a file but not its folder, so the folder for other/sales.db has to exist
    // beforehand. The path other/../sales.db needs it as well.
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("other"))));
  }

  void TearDown() override {
    // The model goes first, while the settings and the driver it was made with are still running.
    // If the test made no model, or it is already gone, the pointer is null and delete does
    // nothing.
    delete Model.data();
    SettingsModuleStop();
    SQLite3DriverModuleStop();
  }

  TQuenlorSettings* Settings() const { return TQuenlorSettingsServiceFactory().CreateService().get(); }
  QString Path(const QString& Name) const { return Folders.Root() + QLatin1Char('/') + Name; }

  // The main view model on the system's engine, or on the engine with keys.
  TQuenlorMainViewModel* Make(bool KeyEngine = false) {
    // The library has to be set before the model is constructed, since the model loads the engine.
    // With KeyEngine false the setting stays untouched.
    if (KeyEngine)
      Settings()->SetSQLiteLibrary(QStringLiteral(DROQ_SQLCIPHER_SHIM));
    Model = new TQuenlorMainViewModel();
    // Checks that the intended engine was really loaded; otherwise the key tests would run on an
    // engine without keys and mislead.
    EXPECT_EQ(Model->SupportsEncryption(), KeyEngine);
    // The QPointer doesn't own the model; TearDown deletes the one it points to. A second Make in
    // the same test would drop the first model from its reach.
    return Model.data();
  }

  // A database file with a table t, made by the engine the model loaded.
  QString MakeDatabase(const QString& Name, const QByteArray& Key = QByteArray()) {
    // Works on a connection of its own with the driver from the shared list, so Make has to come
    // first. An empty Key gives a plain file with 4096-byte pages, any other Key a keyed file. The
    // connection ends with this function, so the test opens a file that nothing else holds.
    TDLSQLiteDatabase maker;
    maker.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
    maker.SetFileName(Path(Name));
    // The engine with keys writes 1024-byte pages.
    maker.CreateDatabase(0, Key.isEmpty() ? 4096 : 1024, QStringLiteral("UTF-8"), Key);
    // Two rows, the number that RowsOfT and the other count checks expect.
    maker.Execute(QStringLiteral("create table t(a); insert into t values (1), (2);"));
    return maker.GetFileName();
  }

  QStringList Aliases() const {
    QStringList names;
    Model->GetAliasNames(names);
    return names;
  }
  // An empty string stands for no current database, so a failed open shows as a wrong alias and
  // not as a crash.
  QString CurrentAlias() const { return Model->CurrentMetadata() ? Model->CurrentMetadata()->AliasName() : QString(); }
  // Needs a current database, as CurrentMetadata is used without a check. Tests confirm the alias
  // or the pointer before they call it.
  int RowsOfT() const {
    return Model->CurrentMetadata()->Database()->GetRecordCount(QStringLiteral("select * from t"));
  }

  static inline std::optional<TServiceScope> Modules;
  TTempDataFolder Folders;
  // Turns null by itself when the model is destroyed, which keeps the delete in TearDown from
  // running twice on one model.
  QPointer<TQuenlorMainViewModel> Model;
  TDialogAnswers Dialogs;
};

} // namespace

// Aliases come from the file name without folder and extension, and a number settles clashes:
// sales.db gives "sales", other/sales.db gives "sales(1)", and two databases in memory give
// "memory" and "memory(1)".
TEST_F(OpenDatabasesTest, DefaultAliasesAndOneEntryPerFileWhateverItsName) {
  Make();
  const QString sales = MakeDatabase(QStringLiteral("sales.db"));
  const QString otherSales = MakeDatabase(QStringLiteral("other/sales.db"));
  Model->DatabaseCommands()->OpenDatabase(sales);
  Model->DatabaseCommands()->OpenDatabase(otherSales);
  Model->DatabaseCommands()->acFileNewMemoryExecute(nullptr);
  Model->DatabaseCommands()->acFileNewMemoryExecute(nullptr);
  EXPECT_EQ(Aliases(), QStringList({"sales", "sales(1)", "memory", "memory(1)"}));

  // With the alias dialog on, reaching an open file by a link or through ".." only selects it.
  Settings()->SetUseDefaultAlias(false);
  ASSERT_TRUE(QFile::link(sales, Path(QStringLiteral("link.db"))));
  // Both names lead to the sales.db that is already open, one through the link and one through the
  // parent folder. Neither may add a fifth entry to the four above or bring up the alias dialog.
  for (const QString& name : {Path(QStringLiteral("link.db")), Path(QStringLiteral("other/../sales.db"))}) {
    Model->DatabaseCommands()->OpenDatabase(name);
    EXPECT_EQ(CurrentAlias(), QStringLiteral("sales")) << qPrintable(name);
  }
  EXPECT_EQ(Aliases().size(), 4);
  EXPECT_TRUE(Dialogs.Seen.isEmpty()) << qPrintable(Dialogs.Seen.join(u','));
  const QStringList recent = Settings()->RecentDatabases();
  // Entries are compared as files and not as strings, since the same file was reached under three
  // spellings. Exactly one entry may stand for it; the other sales.db is a different file and
  // doesn't count.
  EXPECT_EQ(
      std::count_if(recent.begin(), recent.end(), [&](const QString& entry) { return SameFileName(entry, sales); }), 1)
      << qPrintable(recent.join(u','));
}

TEST_F(OpenDatabasesTest, TheAliasDialogProposesTheDefaultAndRefusesBlankAndUsedNames) {
  Make();
  Settings()->SetUseDefaultAlias(false);
  const QString first = MakeDatabase(QStringLiteral("first.db"));
  const QString sales = MakeDatabase(QStringLiteral("sales.db"));
  // Gives the first database the alias that the second dialog is to refuse.
  Dialogs.Add(TypeAlias(QStringLiteral("taken")));
  Model->DatabaseCommands()->OpenDatabase(first);

  QString proposed;
  QStringList refusals;
  // One answer tries all the names while the same dialog stays open. The captured variables are
  // local to the test and outlive the dialog, because OpenDatabase returns after it has closed.
  Dialogs.Add([&](QWidget* form) {
    auto* edit = Child<TDroqEdit>(form, QStringLiteral("edtAlias"));
    auto* ok = Child<TDroqButton>(form, QStringLiteral("btnOK"));
    auto* validator = Child<TDroqMemo>(form, QStringLiteral("mmoValidator"));
    proposed = edit->text();
    // Two spaces count as blank, and "TAKEN" clashes with "taken", so the comparison ignores case.
    for (const QString& refused : {QString(), QStringLiteral("  "), QStringLiteral("TAKEN")}) {
      edit->setText(refused);
      // The state of the OK button is added to the message, so the one comparison below checks
      // both: a refused name that left OK enabled would read "Alias is blank (OK enabled)".
      refusals.append(validator->Text() + (ok->isEnabled() ? QStringLiteral(" (OK enabled)") : QString()));
    }
    // A name with a double quote and a closing bracket, both of which SQLite uses to quote names.
    // It is accepted, and the count of rows below shows that the database works under it.
    edit->setText(QStringLiteral("a\"b]"));
    ok->click();
  });
  Model->DatabaseCommands()->OpenDatabase(sales);
  EXPECT_EQ(proposed, QStringLiteral("sales"));
  EXPECT_EQ(refusals, QStringList({"Alias is blank", "Alias is blank", "Alias already exists"}));
  EXPECT_EQ(Aliases(), QStringList({"taken", "a\"b]"}));
  EXPECT_EQ(RowsOfT(), 2);

  // Cancel opens nothing and raises nothing.
  Dialogs.Add(Cancel());
  // Raised returns an empty string here, so giving up in the dialog isn't treated as an error. The
  // count stays at the two databases opened before.
  EXPECT_EQ(Raised([&] { Model->DatabaseCommands()->OpenDatabase(MakeDatabase(QStringLiteral("third.db"))); }), QString());
  EXPECT_EQ(Aliases().size(), 2);
  EXPECT_EQ(Dialogs.Unexpected, 0);
}

TEST_F(OpenDatabasesTest, TheRightDefaultKeyOpensWithoutADialogByEveryRoad) {
  Make(true);
  const QString keyed = MakeDatabase(QStringLiteral("keyed.db"), QByteArrayLiteral("right"));
  // Set after the file was made, and the same text as its key, so that each road can open it
  // without asking.
  Settings()->SetDefaultEncryptionKey(QStringLiteral("right"));
  struct TRoad {
    const char* Name;
    std::function<void()> Open;
  };
  // Each road opens the same file by a different entry point. The name is printed when a check
  // fails, to tell which of them it was.
  for (const TRoad& road : {
           TRoad{"drop", [&] { Model->DropFile(nullptr, keyed); }},
           TRoad{"recent", [&] { Model->DatabaseCommands()->OpenRecentDatabase(nullptr, keyed); }},
           TRoad{"dialog",
                 [&] {
                   // Queued inside the road, right before the command that shows the file dialog,
                   // so that the other roads run with no answer waiting.
                   Dialogs.Add(ChooseFile(keyed));
                   Model->DatabaseCommands()->acFileOpenExecute(nullptr);
                 }},
           TRoad{"command line", [&] { Model->DatabaseCommands()->InstanceStarted(nullptr, {keyed}); }},
       }) {
    // Closes what the previous road opened. Without this the alias would already be "keyed" and
    // the check would pass even if the road did nothing.
    Model->DatabaseCommands()->acFileCloseAllExecute(nullptr);
    road.Open();
    EXPECT_EQ(CurrentAlias(), QStringLiteral("keyed")) << road.Name;
    // RowsOfT needs a current database; after a failed open the loop goes on with the next road.
    if (Model->CurrentMetadata())
      EXPECT_EQ(RowsOfT(), 2) << road.Name;
  }
  // The one dialog is the file dialog of the third road. A request for the key on any road would
  // raise the number.
  EXPECT_EQ(Dialogs.Seen.size(), 1) << qPrintable(Dialogs.Seen.join(u','));
  EXPECT_EQ(Dialogs.Unexpected, 0);
  // The folder is stored with a slash at its end.
  EXPECT_EQ(Settings()->GetValues(QStringLiteral("LastDatabaseFolder")), Folders.Root() + QLatin1Char('/'));
}

// The default key "wrong" is tried without a dialog and fails, which brings up the first request.
// "bad" and x'00ff' fail too, and the third request gets the right key. That makes three key
// dialogs and one alias dialog, four in all.
TEST_F(OpenDatabasesTest, AWrongKeyBringsTheDialogBackUntilTheRightKeyOrCancel) {
  Make(true);
  const QString keyed = MakeDatabase(QStringLiteral("keyed.db"), QByteArrayLiteral("right"));
  Settings()->SetDefaultEncryptionKey(QStringLiteral("wrong"));
  Settings()->SetUseDefaultAlias(false);
  // The alias is asked once, before the keys.
  Dialogs.Add(TypeAlias(QStringLiteral("secret")));
  QString caption;
  Dialogs.Add([&](QWidget* form) {
    // Taken from the first key dialog, whose title gives the reason and the file name without its
    // folder.
    caption = form->windowTitle();
    TypeKey(QStringLiteral("bad"))(form);
  });
  // A key in the form of an SQLite blob literal. It is a wrong key like any other and leads to the
  // next request.
  Dialogs.Add(TypeKey(QStringLiteral("x'00ff'")));
  // Typed with quotes, yet it opens a file whose key is the word without them.
  Dialogs.Add(TypeKey(QStringLiteral("'right'")));
  Model->DatabaseCommands()->OpenDatabase(keyed);
  EXPECT_EQ(CurrentAlias(), QStringLiteral("secret"));
  EXPECT_EQ(RowsOfT(), 2);
  EXPECT_EQ(Dialogs.Seen.filter(QStringLiteral("TfrmPasswordInput")).size(), 3) << qPrintable(Dialogs.Seen.join(u','));
  EXPECT_EQ(Dialogs.Seen.size(), 4);
  EXPECT_EQ(caption, QStringLiteral("File is encrypted or not a database: keyed.db"));

  Model->DatabaseCommands()->acFileCloseAllExecute(nullptr);
  // The alias is asked again because the database was closed, and "secret" is free to be used a
  // second time.
  Dialogs.Add(TypeAlias(QStringLiteral("secret")));
  Dialogs.Add(TypeKey(QStringLiteral("bad")));
  // Cancel after one wrong key ends the retries: no error is raised and no half-opened database
  // stays in the list.
  Dialogs.Add(Cancel());
  EXPECT_EQ(Raised([&] { Model->DatabaseCommands()->OpenDatabase(keyed); }), QString());
  EXPECT_EQ(Model->MetadataList()->Count(), 0);
  EXPECT_EQ(Dialogs.Unexpected, 0);
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(OpenDatabasesTest, AttachingAKeyedFileAsksForItsKey) {
  Make(true);
  // An assert, so that an engine without this support stops the test here and not at the attach
  // below.
  ASSERT_TRUE(Model->SupportsEncryptionV2());
  const QString keyed = MakeDatabase(QStringLiteral("keyed.db"), QByteArrayLiteral("right"));
  Model->DatabaseCommands()->OpenDatabase(MakeDatabase(QStringLiteral("plain.db")));
  // Set after plain.db was opened, so the wrong default key plays a part in the attach alone.
  Settings()->SetDefaultEncryptionKey(QStringLiteral("wrong"));
  Dialogs.Add(TypeKey(QStringLiteral("bad")));
  Dialogs.Add(TypeKey(QStringLiteral("right")));
  // No alias dialog is expected here, so the schema gets its name from the file: keyed.db becomes
  // "keyed".
  Model->DatabaseCommands()->AttachDatabase(keyed);
  QStringList names;
  Model->GetDatabaseNames(names);
  EXPECT_TRUE(names.contains(QStringLiteral("keyed"))) << qPrintable(names.join(u','));
  // A listed schema doesn't prove that its pages can be read. Counting the rows of keyed.t does,
  // since that needs the right key.
  EXPECT_EQ(Model->CurrentMetadata()->Database()->GetRecordCount(QStringLiteral("select * from keyed.t")), 2);
  EXPECT_EQ(Dialogs.Unexpected, 0);
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(OpenDatabasesTest, WithoutKeysTheEngineErrorShowsAndNoDialog) {
  QString keyed;
  {
    // MakeDatabase would write with the engine of the model, which has no keys in this test, so
    // the keyed file is made with a driver loaded just for it. The driver is declared before the
    // connection and is therefore destroyed after it. The block ends before Make loads the
    // system's engine.
    TSQLite3Driver keyEngine;
    ASSERT_TRUE(keyEngine.sqlite3drv_load_library(QStringLiteral(DROQ_SQLCIPHER_SHIM)));
    TDLSQLiteDatabase maker;
    maker.SetSQLite3Driver(&keyEngine);
    maker.SetFileName(Path(QStringLiteral("keyed.db")));
    maker.CreateDatabase(0, 1024, QStringLiteral("UTF-8"), QByteArrayLiteral("right"));
    maker.Execute(QStringLiteral("create table t(a);"));
    keyed = maker.GetFileName();
  }
  Make(false);
  // Even with the right key in the settings, this engine can't use it, and the user must not be
  // asked for another.
  Settings()->SetDefaultEncryptionKey(QStringLiteral("right"));
  // The wording comes from the engine and is left open; the test asks just that something is
  // reported.
  EXPECT_FALSE(Raised([&] { Model->DatabaseCommands()->OpenDatabase(keyed); }).isEmpty());
  EXPECT_EQ(Model->MetadataList()->Count(), 0);
  EXPECT_TRUE(Dialogs.Seen.isEmpty()) << qPrintable(Dialogs.Seen.join(u','));
}

TEST_F(OpenDatabasesTest, ALockedFileReportsTheLockAlsoWithADefaultKey) {
  Make(true);
  const QString plain = MakeDatabase(QStringLiteral("plain.db"));
  // A second connection that plays another program holding the file. It uses the engine the model
  // loaded and stays open during the attempt below.
  TDLSQLiteDatabase holder;
  holder.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
  holder.SetFileName(plain);
  holder.Open();
  // "begin exclusive" takes the lock at once, so a reader on another connection is turned away.
  // The insert stays uncommitted.
  holder.Execute(QStringLiteral("pragma locking_mode = exclusive; begin exclusive; insert into t values (3);"));
  // With a default key set, a failed open could be mistaken for a wrong key. The lock has to come
  // through as the error, and no key dialog may show.
  Settings()->SetDefaultEncryptionKey(QStringLiteral("some key"));
  const QString error = Raised([&] { Model->DatabaseCommands()->OpenDatabase(plain); });
  EXPECT_TRUE(error.contains(QStringLiteral("database is locked"))) << qPrintable(error);
  EXPECT_TRUE(Dialogs.Seen.isEmpty()) << qPrintable(Dialogs.Seen.join(u','));
  // Gives up the third row and ends the transaction before the connection closes.
  holder.Execute(QStringLiteral("rollback"));
}

TEST_F(OpenDatabasesTest, NewDatabaseNeverOverwritesAFile) {
  Make();
  // The content isn't a database, so a single changed byte shows in the comparison below.
  const QString existing = Folders.WriteFile(QStringLiteral("existing.db"), "precious bytes");
  Dialogs.Add(ChooseFile(existing));
  EXPECT_EQ(Raised([&] { Model->DatabaseCommands()->acFileNewExecute(nullptr); }), QStringLiteral("File already exists: ") + existing);
  EXPECT_EQ(ReadAll(existing), QByteArray("precious bytes"));
  EXPECT_EQ(Model->MetadataList()->Count(), 0);

  const QString fresh = Path(QStringLiteral("fresh.db3"));
  Dialogs.Add(ChooseFile(fresh));
  Model->DatabaseCommands()->acFileNewExecute(nullptr);
  // An assert, because the next line uses the current metadata. The extension .db3 is left out of
  // the alias as .db is.
  ASSERT_EQ(CurrentAlias(), QStringLiteral("fresh"));
  Model->CurrentMetadata()->Database()->Execute(QStringLiteral("create table t(a); insert into t values (1), (2);"));
  EXPECT_EQ(RowsOfT(), 2);
  // Checked after the table was made, because SQLite may leave a new file empty until something is
  // first written to it.
  EXPECT_TRUE(ReadAll(fresh).startsWith("SQLite format 3"));
  // value(0) gives an empty string for an empty list, where an index would stop the program.
  EXPECT_EQ(Settings()->RecentDatabases().value(0), fresh);

  // The demo database lies in the common data folder.
  ASSERT_TRUE(QDir().mkpath(AppFolders()->GetCommonDataPath() + QStringLiteral("Data")));
  // The copy stands in for the demo, which is why table t has two rows in it. QFile::copy doesn't
  // overwrite and returns false if the target exists, so the assert also proves that the place was
  // free.
  ASSERT_TRUE(QFile::copy(fresh, AppFolders()->GetCommonDataPath() + QStringLiteral("Data/dbdemos.db3")));
  Model->DatabaseCommands()->acFileOpenDemoExecute(nullptr);
  EXPECT_EQ(CurrentAlias(), QStringLiteral("dbdemos"));
  EXPECT_EQ(RowsOfT(), 2);
  EXPECT_EQ(Dialogs.Unexpected, 0);
}

TEST_F(OpenDatabasesTest, TheDemoDatabaseBesideTheProgramOpensAndAMissingOneIsReportedNotMade) {
  Make();
  const QString common = AppFolders()->GetCommonDataPath() + QStringLiteral("Data/dbdemos.db3");
  const QString beside = ApplicationExeFolder() + QStringLiteral("Data/dbdemos.db3");
  // The test means something only if neither place holds a demo at the start; a leftover file
  // stops it here.
  ASSERT_FALSE(QFile::exists(common));
  ASSERT_FALSE(QFile::exists(beside));
  QString message;
  Dialogs.Add(ReadMessage(&message));
  Model->DatabaseCommands()->acFileOpenDemoExecute(nullptr);
  // With neither file present, the message names the place in the common data folder and not the
  // one beside the program.
  EXPECT_TRUE(message.contains(QStringLiteral("File not found:\n\n") + common)) << qPrintable(message);
  EXPECT_EQ(Model->MetadataList()->Count(), 0);
  // SQLite by default creates a file it is asked to open and doesn't find, so both places are
  // checked for an empty database made by accident.
  EXPECT_FALSE(QFile::exists(common));
  EXPECT_FALSE(QFile::exists(beside));

  // The one the build makes, where the build puts it.
  ASSERT_TRUE(QDir().mkpath(ApplicationExeFolder() + QStringLiteral("Data")));
  ASSERT_TRUE(QFile::copy(QStringLiteral(DROQ_DEMO_DATABASE), beside));
  Model->DatabaseCommands()->acFileOpenDemoExecute(nullptr);
  ASSERT_EQ(CurrentAlias(), QStringLiteral("dbdemos"));
  // The alias is the same for both places; the file name tells that the demo beside the program
  // was the one opened.
  EXPECT_EQ(Model->CurrentMetadata()->Database()->GetFileName(), beside);
  EXPECT_EQ(Dialogs.Unexpected, 0);
}

// Reads the built file directly and needs neither the fixture nor a model.
TEST(DemoDatabaseTest, TheBuiltDemoHoldsRelatedTablesAnIndexAViewATriggerAndPictures) {
  const QString demo = QStringLiteral(DROQ_DEMO_DATABASE);
  // The filter leaves out SQLite's internal objects, such as the indexes it makes for unique
  // columns. Sorting by type and name gives a fixed order to compare with.
  EXPECT_EQ(FileColumn(demo, QStringLiteral("select type || ' ' || name from sqlite_master "
                                            "where name not like 'sqlite_%' order by type, name")),
            (QStringList{"index orders_by_customer", "index products_by_category", "table categories",
                         "table customers", "table order_items", "table orders", "table products",
                         "trigger order_items_total", "view order_lines"}));
  EXPECT_EQ(FileColumn(demo, QStringLiteral("select m.name || '.' || f.\"from\" || ' -> ' || f.\"table\" "
                                            "from sqlite_master m, pragma_foreign_key_list(m.name) f "
                                            "where m.type = 'table' order by 1")),
            (QStringList{"order_items.order_id -> orders", "order_items.product_id -> products",
                         "orders.customer_id -> customers", "products.category_id -> categories"}));
  // integrity_check answers with the single row "ok" when it finds nothing, while
  // foreign_key_check answers with a row for each violation, so there the good result is no rows.
  EXPECT_EQ(FileColumn(demo, QStringLiteral("pragma integrity_check")), QStringList{QStringLiteral("ok")});
  EXPECT_EQ(FileColumn(demo, QStringLiteral("pragma foreign_key_check")), QStringList());
  EXPECT_EQ(FileColumn(demo, QStringLiteral("select count(*) from order_lines")), QStringList{QStringLiteral("8")});
  // The trigger added every line to its order's total.
  EXPECT_EQ(FileColumn(demo, QStringLiteral("select count(*) from orders o where abs(o.total - (select "
                                            "sum(quantity * price) from order_items where order_id = o.id)) > 1e-9")),
            QStringList{QStringLiteral("0")});
  // The pictures are binary, so they travel as hex digits through the text column and are turned
  // back into bytes below. A null image means that Qt couldn't decode them.
  const QStringList pictures = FileColumn(demo, QStringLiteral("select hex(picture) from products where picture is not null"));
  EXPECT_GE(pictures.size(), 3);
  for (const QString& picture : pictures)
    EXPECT_FALSE(QImage::fromData(QByteArray::fromHex(picture.toLatin1())).isNull());
}

TEST_F(OpenDatabasesTest, TheRecentListKeepsTenAndAVanishedFileStaysListed) {
  Make();
  QStringList files;
  // Eleven files, one more than the list keeps.
  for (int i = 1; i <= 11; ++i)
    files.append(MakeDatabase(QStringLiteral("r%1.db").arg(i)));
  for (const QString& file : files)
    Model->DatabaseCommands()->OpenRecentDatabase(nullptr, file);
  QStringList recent = Settings()->RecentDatabases();
  // An assert, since the entries are used by index below. The latest file comes first, so with r1
  // to r11 opened in turn the list runs from r11 down to r2 and r1 has dropped out.
  ASSERT_EQ(recent.size(), 10);
  EXPECT_EQ(recent.first(), files.last());

  // With that order the entry is r7. It is already open and listed, so opening it again moves it
  // to the front and must not add a second entry. It is copied because recent is replaced two
  // lines below.
  const QString fifth = recent[4];
  Model->DatabaseCommands()->OpenRecentDatabase(nullptr, fifth);
  recent = Settings()->RecentDatabases();
  EXPECT_EQ(recent.size(), 10);
  EXPECT_EQ(recent.first(), fifth);
  EXPECT_EQ(recent.count(fifth), 1);

  // The order is now r7, r11, r10, r9 and so on, so this is r9. The file is removed while its
  // database is still open, which Unix allows.
  const QString gone = recent[3];
  ASSERT_TRUE(QFile::remove(gone));
  // Taken before everything is closed and checked at the end: all eleven databases were open
  // although the list holds ten names, and reopening r7 added none.
  const int open = Model->MetadataList()->Count();
  // Otherwise the removed file would still be open and could simply be selected, with no need to
  // look for it on disk.
  Model->DatabaseCommands()->acFileCloseAllExecute(nullptr);
  QString message;
  Dialogs.Add(ReadMessage(&message));
  Model->DatabaseCommands()->OpenRecentDatabase(nullptr, gone);
  EXPECT_TRUE(message.contains(QStringLiteral("File not found:\n\n") + gone)) << qPrintable(message);
  EXPECT_TRUE(Settings()->RecentDatabases().contains(gone));
  EXPECT_EQ(Model->MetadataList()->Count(), 0);
  EXPECT_EQ(open, 11);
}

TEST_F(OpenDatabasesTest, DropsOpenScriptsAndDatabasesAttachWithShiftAndIgnoreTheRest) {
  Make();
  // The extension is in capitals, so the script has to be recognised without regard to case.
  const QString script = Folders.WriteFile(QStringLiteral("script.SQL"), "select 42;");
  Model->DropFile(nullptr, script);
  TQuenlorSQLViewModel* sql = nullptr;
  // Stops at the first view model that is an SQL editor; the cast gives null for the other kinds.
  for (int i = 0; i < Model->ViewModels()->Count() && !sql; ++i)
    sql = qobject_cast<TQuenlorSQLViewModel*>(Model->ViewModels()->Items(i));
  ASSERT_NE(sql, nullptr);
  EXPECT_TRUE(sql->Selected());
  EXPECT_EQ(sql->SQL(), QStringLiteral("select 42;"));

  // Longer than the 16 bytes of an SQLite header, so it is the content that rules the file out and
  // not its length. The drop is ignored without an error or a dialog.
  const QString text = Folders.WriteFile(QStringLiteral("notes.txt"), "only some text, long enough to hold a header");
  Model->DropFile(nullptr, text);
  EXPECT_EQ(Model->MetadataList()->Count(), 0);

  // The header of an SQLite 2 file. Unlike the text file this one is known but can't be opened, so
  // the drop raises an error.
  const QString old = Folders.WriteFile(QStringLiteral("old.db"), "** This file contains an SQLite 2.1 database **");
  EXPECT_EQ(Raised([&] { Model->DropFile(nullptr, old); }), QStringLiteral("Database version is not supported"));
  EXPECT_EQ(Model->MetadataList()->Count(), 0);

  // A database without a database's extension is known by its header.
  const QString data = MakeDatabase(QStringLiteral("data.bin"));
  Model->DropFile(nullptr, data);
  EXPECT_EQ(CurrentAlias(), QStringLiteral("data"));

  // Shift held at the moment of the drop attaches to the current database.
  const QString extra = MakeDatabase(QStringLiteral("extra.bin"));
  // The drop takes no modifier argument, so Shift must be in Qt's keyboard state. That state
  // follows the key events a window receives, hence a window just for this.
  QWindow window;
  window.show();
  QTest::keyPress(&window, Qt::Key_Shift, Qt::ShiftModifier);
  ASSERT_TRUE(QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
  Model->DropFile(nullptr, extra);
  // Released with no modifier, or Qt would go on reporting Shift as held in the tests that follow.
  QTest::keyRelease(&window, Qt::Key_Shift, Qt::NoModifier);
  // Still the one entry for data.bin: the dropped file became a schema of it, not a second
  // database.
  EXPECT_EQ(Model->MetadataList()->Count(), 1);
  EXPECT_EQ(Model->CurrentMetadata()->Database()->GetRecordCount(QStringLiteral("select * from extra.t")), 2);
  EXPECT_TRUE(Dialogs.Seen.isEmpty()) << qPrintable(Dialogs.Seen.join(u','));
}

TEST_F(OpenDatabasesTest, TheCommandLineOpensExactlyOneExistingFile) {
  Make();
  const QString one = MakeDatabase(QStringLiteral("one.db"));
  const QString two = MakeDatabase(QStringLiteral("two.db"));
  {
    // What opens nothing says why; the start goes on.
    QStringList reports;
    // The handler writes to reports by reference. The guard below is declared after reports and
    // therefore runs first, so no handler is left pointing to a list that is gone.
    SetExceptionHandler([&reports](std::exception_ptr Error) { reports.append(ExceptionMessage(Error)); });
    auto restore = ScopeExit([] { SetExceptionHandler(nullptr); });
    // Four starts give two reports: one for two files at once and one for a path that doesn't
    // exist. An argument that begins with a dash isn't taken for a file, and a start without
    // arguments has nothing to report.
    Model->DatabaseCommands()->InstanceStarted(nullptr, {one, two});
    Model->DatabaseCommands()->InstanceStarted(nullptr, {Path(QStringLiteral("missing.db"))});
    Model->DatabaseCommands()->InstanceStarted(nullptr, {QStringLiteral("-ns")});
    Model->DatabaseCommands()->InstanceStarted(nullptr, {});
    EXPECT_EQ(reports,
              (QStringList{QStringLiteral("Only one database file can be opened from the command line; nothing was "
                                          "opened:\n\n") + one + u'\n' + two,
                           QStringLiteral("File not found:\n\n") + Path(QStringLiteral("missing.db"))}));
  }
  EXPECT_EQ(Model->MetadataList()->Count(), 0);
  // The option beside the file doesn't count as a second file, so this opens.
  Model->DatabaseCommands()->InstanceStarted(nullptr, {QStringLiteral("-ns"), one});
  EXPECT_EQ(CurrentAlias(), QStringLiteral("one"));
  Model->DatabaseCommands()->InstanceStarted(nullptr, {two});
  EXPECT_EQ(CurrentAlias(), QStringLiteral("two"));
  // The file is open already, so the start selects it again and the count stays at two.
  Model->DatabaseCommands()->InstanceStarted(nullptr, {one});
  EXPECT_EQ(CurrentAlias(), QStringLiteral("one"));
  EXPECT_EQ(Model->MetadataList()->Count(), 2);

  // A file that does not open is reported, not raised: the start goes on.
  const QString broken = Folders.WriteFile(QStringLiteral("broken.db"), QByteArray(4096, 'x'));
  EXPECT_EQ(Raised([&] { Model->DatabaseCommands()->InstanceStarted(nullptr, {broken}); }), QString());
  EXPECT_EQ(Model->MetadataList()->Count(), 2);

  // A file opened read-only says so in the header.
  Model->DatabaseCommands()->OpenDatabase(MakeDatabase(QStringLiteral("fixed.db")), QString(), true);
  // Waits, since the header may be updated after OpenDatabase returns. The true passed as third
  // argument is what opens the file read-only.
  EXPECT_TRUE(WaitFor([&] { return Model->DatabaseDescription() == QStringLiteral("Database: fixed (read-only)"); }))
      << qPrintable(Model->DatabaseDescription());
}

TEST_F(OpenDatabasesTest, DetachCloseAndRenameWorkOnHostileNames) {
  Make();
  auto* columns = TryGetService<IQuenlorDbCacheSettings>()->ColumnsCache();
  // Used unquoted in SQL, this name would close a quoted name, run a DELETE and turn the rest into
  // a comment. The alias is the name without .db and keeps every one of these characters.
  const QString hostile = MakeDatabase(QStringLiteral("\"x\" = 0; DELETE FROM t; --.db"));
  const QString aux = MakeDatabase(QStringLiteral("aux.db"));
  Model->DatabaseCommands()->OpenDatabase(hostile);
  const QString alias = QStringLiteral("\"x\" = 0; DELETE FROM t; --");
  ASSERT_EQ(CurrentAlias(), alias);
  Settings()->SetUseDefaultAlias(false);
  Dialogs.Add(TypeAlias(QStringLiteral("a\"b]")));
  Model->DatabaseCommands()->AttachDatabase(aux);
  Dialogs.Add(TypeAlias(QStringLiteral("keep")));
  // Attaches the main database's own file to it a second time, under another schema name.
  Model->DatabaseCommands()->AttachDatabase(hostile);
  TDLSQLiteDatabaseExt* database = Model->CurrentMetadata()->Database();
  // Inside a quoted SQL name a double quote is written twice, so a"b] becomes "a""b]".
  EXPECT_EQ(database->GetRecordCount(QStringLiteral("select * from \"a\"\"b]\".t")), 2);
  // Still two rows: the DELETE within the alias wasn't run by the attaches.
  EXPECT_EQ(RowsOfT(), 2);

  // Detach offers the attached schemas only and detaches the one chosen.
  QStringList offered;
  // Collects what the dialog offers before choosing, then picks by text. "main" must not be among
  // the offers.
  Dialogs.Add([&](QWidget* form) {
    auto* combo = Child<TDroqComboBox>(form, QStringLiteral("cmbAlias"));
    for (int i = 0; i < combo->count(); ++i)
      offered.append(combo->itemText(i));
    combo->setCurrentIndex(combo->findText(QStringLiteral("a\"b]")));
    Child<TDroqButton>(form, QStringLiteral("btnOK"))->click();
  });
  Model->DatabaseCommands()->acFileDetachExecute(nullptr);
  EXPECT_EQ(offered, QStringList({"a\"b]", "keep"}));
  QStringList names;
  database->GetDatabaseNames(names);
  // The chosen schema is gone, while the other and the main database stay on the same connection.
  EXPECT_EQ(names, QStringList({"main", "keep"}));

  // Renaming carries the column layouts over and the header follows; closing drops them.
  const QStringList layout{QStringLiteral("a")};
  // Stored under the old alias. After the rename the single entry must carry the new one, and not
  // be lost or doubled.
  columns->SetColumns(alias, QStringLiteral("t"), &layout);
  Dialogs.Add(TypeAlias(QStringLiteral("renamed")));
  Model->DatabaseCommands()->acFileRenameAliasExecute(nullptr);
  EXPECT_EQ(CurrentAlias(), QStringLiteral("renamed"));
  EXPECT_EQ(Model->DatabaseDescription(), QStringLiteral("Database: renamed"));
  // An assert, because the next line reads the first item.
  ASSERT_EQ(columns->Count(), 1);
  EXPECT_EQ(columns->Items(0)->AliasName(), QStringLiteral("renamed"));
  Model->DatabaseCommands()->acFileCloseExecute(nullptr);
  EXPECT_EQ(columns->Count(), 0);
  EXPECT_EQ(Model->MetadataList()->Count(), 0);
  EXPECT_EQ(Dialogs.Unexpected, 0);
}

TEST_F(OpenDatabasesTest, ADatabaseWhoseConnectionIsGoneIsNoLongerCurrent) {
  Make();
  Model->DatabaseCommands()->OpenDatabase(MakeDatabase(QStringLiteral("one.db")));
  // A first call with a sound connection must leave the current database alone, so that the second
  // call below shows the effect of the removal.
  Model->EnsureValidMetadata();
  ASSERT_NE(Model->CurrentMetadata(), nullptr);
  // Takes the connection out of the list of databases without closing it by a command, so the
  // metadata itself isn't told.
  Model->MetadataList()->Databases()->Remove(Model->CurrentMetadata()->Database());
  Model->EnsureValidMetadata();
  EXPECT_EQ(Model->CurrentMetadata(), nullptr);
  // Without a current connection the commands that need one do nothing.
  Model->DatabaseCommands()->acFileDetachExecute(nullptr);
  Model->DatabaseCommands()->acFileRenameAliasExecute(nullptr);
  EXPECT_TRUE(Dialogs.Seen.isEmpty());
}
