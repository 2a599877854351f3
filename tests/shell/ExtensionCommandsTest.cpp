// Loading extensions from the main window: an automatic extension reaches every open connection,
// which comes back with its attached databases (keys included) and its own extensions; the command
// refuses what it must refuse before anything changes.

#include "SessionFixtures.h"
#include "DatabaseCommands.h"

#include "ExtensionOptions.h"
#include "MetadataList.h"
#include "ObjectEditor.Base.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.DriverHack.h"
#include "SQLite3.Metadata.h"

#include <QAbstractButton>
#include <QFile>

namespace {

// Passed explicitly because the test loads copies under names of its own: from own_ext.so SQLite's
// fallback would derive sqlite3_ownext_init, which is not this name.
constexpr const char* cEntryPoint = "sqlite3_inspectext_init";

// The tests queue an answer for the extension dialog, run the load command, then read the outcome
// from the model's connections. Answers must be queued first, because the command does not return
// while its modal dialog is open.
class ExtensionCommandsTest : public SessionTest {
protected:
  void TearDown() override {
    // The engine's automatic extensions outlive the model; the next test starts without them.
    SQLite3DriverList().SQLite3Driver()->sqlite3drv_reset_auto_extension();
    SessionTest::TearDown();
  }
  // Null when no open database has the alias. The first test looks its connections up again after
  // the command instead of keeping pointers across the reopening.
  TDLSQLiteDatabaseExt* Connection(const QString& Alias) const {
    TDLSQLiteMetadata* metadata = Model->MetadataList()->FindAlias(Alias);
    return metadata ? metadata->Database() : nullptr;
  }
  // A private copy of the test extension, with the given permissions.
  QString ExtensionFile(const QString& Name, QFileDevice::Permissions Permissions = QFileDevice::ReadOwner |
                                                                                     QFileDevice::WriteOwner |
                                                                                     QFileDevice::ExeOwner) const {
    const QString file = Path(Name);
    // QFile::copy never overwrites, so each Name can be used once in a test's directory.
    EXPECT_TRUE(QFile::copy(QStringLiteral(DROQ_INSPECT_EXT), file));
    // Set after the copy, since QFile::copy hands the source file's permissions on to the new
    // file.
    QFile::setPermissions(file, Permissions);
    return file;
  }
  // Fills the extension dialog and presses OK.
  static TDialogAnswers::TAnswer Choose(const QString& FileName, bool Auto) {
    // Captures by value: the answer runs later, from the dialog's own event loop, when the
    // arguments of Choose are gone.
    return [=](QWidget* form) {
      auto* helper = form->findChild<TObjectEditorHelper*>();
      ASSERT_NE(helper, nullptr);
      // The values go straight into the object the form edits, not through its input controls;
      // only the OK button is really clicked.
      auto* options = qobject_cast<TExtensionOptions*>(helper->Buffer());
      ASSERT_NE(options, nullptr);
      options->SetFileName(FileName);
      options->SetEntryPoint(QString::fromLatin1(cEntryPoint));
      options->SetAuto(Auto);
      for (QAbstractButton* button : form->findChildren<QAbstractButton*>())
        if (button->objectName() == QLatin1String("btnOK")) {
          button->click();
          return;
        }
      ADD_FAILURE() << "no OK button";
    };
  }
  // Matches the flag exactly: with Auto false it finds only an extension the connection loaded for
  // itself, so an automatic one does not count.
  static bool HasExtension(const TDLSQLiteDatabaseExt* Database, bool Auto) {
    const TExtensionList& list = Database->Extensions();
    for (int i = 0; i < list.Count(); ++i)
      if (list.Items(i)->Auto() == Auto)
        return true;
    return false;
  }
  // Gives the text of the exception Run throws, or an empty string when it throws none, so a
  // command that wrongly succeeds fails the caller's check on the text.
  QString Failure(const std::function<void()>& Run) {
    try {
      Run();
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
    return QString();
  }
};

} // namespace

// Each connection starts with something different to lose: "one" has a keyed attachment, "two" an
// extension of its own. After the command both must be back, with the automatic extension added.
TEST_F(ExtensionCommandsTest, AnAutoExtensionKeepsEveryDatabaseOpenAttachedAndExtended) {
  Start(true);
  const QString one = MakeDatabase(QStringLiteral("one.db"));
  const QString two = MakeDatabase(QStringLiteral("two.db"));
  const QString side = MakeDatabase(QStringLiteral("side.db"), "k-side-2");
  Model->DatabaseCommands()->OpenDatabase(one);
  Model->DatabaseCommands()->OpenDatabase(two);
  Connection(QStringLiteral("one"))->Attachments().Attach(side, QStringLiteral("side"), "k-side-2");
  Connection(QStringLiteral("two"))->LoadExtension(ExtensionFile(QStringLiteral("own_ext.so")),
                                                   QString::fromLatin1(cEntryPoint));
  // Makes "two" current by name, so the last check compares against a known choice.
  Model->MetadataList()->SelectItem(QStringLiteral("two"), QString());

  Dialogs.Add(Choose(ExtensionFile(QStringLiteral("auto_ext.so")), true));
  Model->DatabaseCommands()->acLoadExtensionExecute(nullptr);
  // An empty queue shows that the command did open its dialog and that the answer was used.
  EXPECT_TRUE(Dialogs.Done());

  EXPECT_EQ(Aliases(), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
  TDLSQLiteDatabaseExt* first = Connection(QStringLiteral("one"));
  TDLSQLiteDatabaseExt* second = Connection(QStringLiteral("two"));
  // Stops here if either connection is missing or closed, since the checks below dereference both.
  ASSERT_TRUE(first && first->GetConnected() && second && second->GetConnected());
  // Reading the two rows through the alias needs both the attachment and its key to have been
  // restored.
  EXPECT_EQ(first->GetRecordCount(QStringLiteral("select * from side.t")), 2);
  // The automatic extension reached "one", which has no extension of its own.
  for (TDLSQLiteDatabaseExt* database : {first, second})
    EXPECT_EQ(database->GetRecordCount(QStringLiteral("select ext_det(2)")), 1);
  // The automatic extension must not turn into a connection's own one: "two" keeps what it loaded
  // itself and "one" still has none.
  EXPECT_TRUE(HasExtension(second, false));
  EXPECT_FALSE(HasExtension(first, false));
  // The current database is current again.
  EXPECT_EQ(Model->MetadataList()->CurrentMetadata(), Model->MetadataList()->FindAlias(QStringLiteral("two")));
}

// Tries three refusals in turn on one connection: an open transaction, a missing file and a file
// its group may write. Each time the dialog is answered first and the refusal arrives as an
// exception.
TEST_F(ExtensionCommandsTest, RefusalsChangeNothing) {
  Start();
  Model->DatabaseCommands()->OpenDatabase(MakeDatabase(QStringLiteral("one.db")));
  TDLSQLiteDatabaseExt* db = Connection(QStringLiteral("one"));

  // An open transaction: reopening would drop its work.
  db->Execute(QStringLiteral("begin; insert into t values (3);"));
  Dialogs.Add(Choose(ExtensionFile(QStringLiteral("auto_ext.so")), true));
  EXPECT_TRUE(Failure([&] { Model->DatabaseCommands()->acLoadExtensionExecute(nullptr); }).contains(QLatin1String("transaction")));
  EXPECT_TRUE(db->GetInTransaction());
  // The two rows the table starts with plus the uncommitted one make 3, so the connection was not
  // reopened.
  EXPECT_EQ(db->GetRecordCount(QStringLiteral("select * from t")), 3);
  // Ends the transaction so that the next attempts are refused for their own reasons and not for
  // this one.
  db->Rollback();

  const QString missing = Path(QStringLiteral("missing_ext.so"));
  Dialogs.Add(Choose(missing, false));
  EXPECT_EQ(Failure([&] { Model->DatabaseCommands()->acLoadExtensionExecute(nullptr); }),
            QStringLiteral("Could not open file: ") + missing + QLatin1Char('.'));

  // A file others could change is never loaded.
  const QString open = ExtensionFile(QStringLiteral("open_ext.so"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                      QFileDevice::ReadGroup | QFileDevice::WriteGroup);
  Dialogs.Add(Choose(open, false));
  EXPECT_TRUE(Failure([&] { Model->DatabaseCommands()->acLoadExtensionExecute(nullptr); }).contains(QLatin1String("writable")));
  EXPECT_FALSE(HasExtension(db, false));
  // The function must be unknown to the engine as well, not just absent from the extension list.
  EXPECT_THROW(db->GetRecordCount(QStringLiteral("select ext_det(2)")), Exception);
  EXPECT_TRUE(Dialogs.Done());
}
