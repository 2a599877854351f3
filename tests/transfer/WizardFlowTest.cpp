// The transfer wizard end to end on the offscreen platform: the pages of each transfer kind, when Next
// is allowed, the run with its log, bar, Cancel and Escape, and the wizard service.

#include "WizardFixtures.h"

#include "Button.h"
#include "CheckBox.h"
#include "ComboBox.h"
#include "DataTransferWizard.h"
#include "DialogScript.h"
#include "Edit.h"
#include "KeyValueSettings.Intf.h"
#include "Labels.h"
#include "Memo.h"
#include "ProgressBar.h"
#include "RadioButton.h"
#include "UISettings.Intf.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

using W = TDataTransferWizardForm;

// Tables a, b and c hold two rows, one row and none. Tests below count on three top-level nodes in
// the objects tree, so a fourth table here would change their numbers.
const QString cTables = QStringLiteral("CREATE TABLE a(x); CREATE TABLE b(y); CREATE TABLE c(z);"
                                       "INSERT INTO a VALUES (1), (2); INSERT INTO b VALUES ('b');");

// Opening for writing truncates, so a file can be written again with shorter content. A failed
// ASSERT leaves just this helper; the calling test carries on with a failure recorded.
void WriteFile(const QString& Name, const QByteArray& Data) {
  QFile file(Name);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(Data);
}

// The texts of the labels, buttons and boxes of a page the user can see.
QStringList ShownTexts(QWidget* Page) {
  QStringList texts;
  for (QWidget* widget : Page->findChildren<QWidget*>()) {
    // A widget counts as visible only when its parents are too, so the page has to be the current
    // one of a shown form. Controls the wizard hides for the chosen kind drop out here.
    if (!widget->isVisible())
      continue;
    // Check boxes and radio buttons are caught by the QAbstractButton branch, so one list holds
    // every kind of caption.
    if (auto* label = qobject_cast<QLabel*>(widget))
      texts.append(label->text());
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
      texts.append(button->text());
  }
  return texts;
}

} // namespace

// ---- Page sequences -----------------------------------------------------------------------------------------

TEST_F(WizardTest, NextWalksTheFivePageSequences) {
  // The database opened last becomes the current one. Here that is "cur", which leaves "other" as
  // the single candidate on the pages that pick a second database.
  Open(QStringLiteral("other"), QStringLiteral("CREATE TABLE keep(k);"));
  Open(QStringLiteral("cur"), cTables);
  const QString script = Path(QStringLiteral("in.sql"));
  WriteFile(script, "CREATE TABLE s(v);\r\nINSERT INTO s VALUES (1);\r\n");
  const QString scriptWithBegin = Path(QStringLiteral("begin.sql"));
  // A script that opens its own transaction leaves the wizard no choice to offer, so its expected
  // sequence below goes from the encoding page straight to pgReadyToStart, without pgOptions.
  WriteFile(scriptWithBegin, "BEGIN;\r\nCREATE TABLE s2(v);\r\nCOMMIT;\r\n");
  struct TCase {
    const char* Name;
    // Makes the choices on a fresh form before the walk starts. Pages is then the full list of
    // page ids that Walk must pass, in order.
    std::function<void(W*)> Choose;
    QList<int> Pages;
  };
  // The first case sets just the Export button and relies on SQLite database being the destination
  // already chosen. The script import has no object pages, because its expected list goes from
  // pgOptions to pgReadyToStart.
  const QList<TCase> cases = {
      {"export to a database",
       [](W* f) { f->FExportRadioButton->setChecked(true); },
       {W::pgWelcome, W::pgAction, W::pgDestination, W::pgTargetSQLiteDatabase, W::pgOptions, W::pgObjectTypes,
        W::pgObjects, W::pgReadyToStart, W::pgInProgress, W::pgFinish}},
      {"export to a script",
       [this](W* f) {
         f->FTargetSQLScriptRadioButton->setChecked(true);
         f->FTargetSQLScriptFileNameEdit->setText(Path(QStringLiteral("out.sql")));
       },
       {W::pgWelcome, W::pgAction, W::pgDestination, W::pgTargetSQLScriptFileName, W::pgTargetSQLScriptEncoding,
        W::pgOptions, W::pgObjectTypes, W::pgObjects, W::pgReadyToStart, W::pgInProgress, W::pgFinish}},
      {"import from a database",
       [](W* f) {
         f->FImportRadioButton->setChecked(true);
         f->FSourceSQLiteDatabaseRadioButton->setChecked(true);
       },
       {W::pgWelcome, W::pgAction, W::pgSource, W::pgSourceSQLiteDatabase, W::pgOptions, W::pgObjectTypes, W::pgObjects,
        W::pgReadyToStart, W::pgInProgress, W::pgFinish}},
      {"import from a script",
       [script](W* f) {
         f->FImportRadioButton->setChecked(true);
         f->FSourceSQLScriptRadioButton->setChecked(true);
         f->FSourceSQLScriptFileNameEdit->setText(script);
       },
       {W::pgWelcome, W::pgAction, W::pgSource, W::pgSourceSQLScriptFileName, W::pgSourceSQLScriptEncoding,
        W::pgOptions, W::pgReadyToStart, W::pgInProgress, W::pgFinish}},
      {"import from an ODBC source",
       [](W* f) {
         f->FImportRadioButton->setChecked(true);
         f->FSourceOdbcDataSourceRadioButton->setChecked(true);
         f->FSourceOdbcConnectionEdit->setText(QStringLiteral("DSN=none"));
       },
       {W::pgWelcome, W::pgAction, W::pgSource, W::pgSourceOdbcConnection, W::pgOptions, W::pgObjectTypes, W::pgObjects,
        W::pgReadyToStart, W::pgInProgress, W::pgFinish}},
      {"import from a script with its own BEGIN",
       [scriptWithBegin](W* f) {
         f->FImportRadioButton->setChecked(true);
         f->FSourceSQLScriptRadioButton->setChecked(true);
         f->FSourceSQLScriptFileNameEdit->setText(scriptWithBegin);
       },
       {W::pgWelcome, W::pgAction, W::pgSource, W::pgSourceSQLScriptFileName, W::pgSourceSQLScriptEncoding,
        W::pgReadyToStart, W::pgInProgress, W::pgFinish}},
  };
  for (const TCase& c : cases) {
    MakeForm();
    c.Choose(Form.get());
    // setChecked emits no clicked signal, so the tree is emptied by hand after choices made in
    // code. A real click does this by itself, as the test of changed choices further down shows.
    Form->ResetObjects();
    EXPECT_EQ(Walk(), c.Pages) << c.Name;
  }
  // The script with its own BEGIN ran without the wizard's transaction.
  EXPECT_FALSE(Form->FOptionsUseTransactionCheckBox->isChecked());
  // Form is still the one from the last case, so this log belongs to the script with its own
  // BEGIN.
  EXPECT_TRUE(LogLines().contains(QStringLiteral("Data transfer complete"))) << qPrintable(LogLines().join(u'\n'));
  // Only the ODBC source failed: its data source does not exist, so neither the tree nor the run had one.
  ASSERT_EQ(Reports.size(), 2) << qPrintable(Reports.join(u'\n'));
  // IM002 is the ODBC state for a data source name that is not found. It comes from filling the
  // objects tree, which happens before the run that gives the second report.
  EXPECT_TRUE(Reports[0].contains(QStringLiteral("IM002"))) << qPrintable(Reports[0]);
  EXPECT_EQ(Reports[1], QStringLiteral("The ODBC data source is not connected"));
}

TEST_F(WizardTest, EveryPageShowsItsControlsAndCaptions) {
  Open(QStringLiteral("other"), QString());
  Open(QStringLiteral("cur"), cTables);
  const QString script = Path(QStringLiteral("in.sql"));
  WriteFile(script, "CREATE TABLE s(v);\r\n");
  // Maps a page id to texts that must be among those shown; further texts on the page do not fail
  // the test. The entry for pgInProgress is empty because its log and bar are checked directly in
  // the loop.
  const QHash<int, QStringList> captions = {
      {W::pgWelcome, {"Click Next to continue."}},
      {W::pgAction,
       {"Export", "Import", "Export data from selected database (cur)", "Import data into selected database (cur)"}},
      {W::pgDestination,
       {"SQLite database", "SQL Script", "Export data to another SQLite database", "Export data to SQL script"}},
      {W::pgSource,
       {"SQLite database", "SQL Script", "ODBC data source", "Import data from another SQLite database",
        "Import SQL script", "Import data from ODBC data source"}},
      {W::pgTargetSQLiteDatabase, {"Select the SQLite database to export to"}},
      {W::pgTargetSQLScriptFileName, {"Select file name for the SQL script to export to", "..."}},
      {W::pgTargetSQLScriptEncoding,
       {"System default", "ASCII", "UTF-8", "UTF-16le", "UTF-16be", "Write encoding preamble"}},
      {W::pgSourceSQLiteDatabase, {"Select the SQLite database to import from"}},
      {W::pgSourceSQLScriptFileName, {"Select file name for the SQL script to import from", "..."}},
      {W::pgSourceOdbcConnection, {"ODBC connection", "..."}},
      {W::pgSourceSQLScriptEncoding, {"System default", "ASCII", "UTF-8", "UTF-16le", "UTF-16be"}},
      {W::pgOptions, {"Use transaction", "Use a transaction for the data transfer and rollback if any errors occur."}},
      {W::pgObjectTypes, {"Table structure", "Table data", "Indexes"}},
      {W::pgObjects, {"Select all", "Unselect all"}},
      {W::pgReadyToStart,
       {"Click Next to start the data transfer.", "Click Cancel to exit.",
        "Click Back to review or change any of your settings."}},
      {W::pgInProgress, {}},
      {W::pgFinish, {"The data transfer has ended. Click Finish to exit the wizard."}}};
  // Five routes that together reach every page: export to a database, export to a script, import
  // from a script, import from a database and import over ODBC. The first one needs no choice at
  // all.
  const QList<std::function<void(W*)>> paths = {[](W*) {},
                                                [this](W* f) {
                                                  f->FTargetSQLScriptRadioButton->setChecked(true);
                                                  f->FTargetSQLScriptFileNameEdit->setText(
                                                      Path(QStringLiteral("out.sql")));
                                                },
                                                [script](W* f) {
                                                  f->FImportRadioButton->setChecked(true);
                                                  f->FSourceSQLScriptRadioButton->setChecked(true);
                                                  f->FSourceSQLScriptFileNameEdit->setText(script);
                                                },
                                                [](W* f) { f->FImportRadioButton->setChecked(true); },
                                                [](W* f) {
                                                  f->FImportRadioButton->setChecked(true);
                                                  f->FSourceOdbcDataSourceRadioButton->setChecked(true);
                                                  f->FSourceOdbcConnectionEdit->setText(QStringLiteral("DSN=x"));
                                                }};
  QSet<int> seen;
  for (qsizetype path = 0; path < paths.size(); ++path) {
    MakeForm();
    paths[path](Form.get());
    Form->ResetObjects();
    // Just the first route carries out a transfer and goes on to the last page. The others stop
    // before the run, so the ODBC route needs no working data source and no script is written or
    // imported.
    const int last = path == 0 ? W::pgFinish : W::pgReadyToStart;
    for (int guard = 0; guard < 20; ++guard) {
      const int id = Form->currentId();
      if (id == W::pgInProgress) {
        // The run has to end before Form->next() below can leave this page.
        ASSERT_TRUE(WaitForRun());
        EXPECT_TRUE(Form->FInProgressLog->isVisible());
        EXPECT_TRUE(Form->FInProgressProgressBar->isVisible());
      }
      seen.insert(id);
      // Read after the page has become current, since hidden pages would give no texts.
      const QStringList shown = ShownTexts(Form->currentPage());
      for (const QString& text : captions.value(id))
        EXPECT_TRUE(shown.contains(text)) << qPrintable(text) << " on page " << id << " of path " << path;
      if (id == last)
        break;
      Form->next();
    }
  }
  // Ties the routes to the wizard's page count: a page added to the wizard fails here until some
  // route above visits it. It then deserves an entry in captions as well, because a page without
  // one is passed unchecked.
  EXPECT_EQ(seen.size(), int(W::cPageCount));
  EXPECT_EQ(Form->Page(W::pgTargetSQLScriptFileName)->title(), QStringLiteral("SQL script file name"));
  EXPECT_EQ(Form->Page(W::pgSourceOdbcConnection)->title(), QStringLiteral("ODBC connection"));
}

// One text is written in four encodings to the same file, and the page has to tick the matching
// button each time. Three of them carry a byte order mark; the last has none and must fall to the
// system default.
TEST_F(WizardTest, TheEncodingPageTakesTheDetectedEncoding) {
  Open(QStringLiteral("cur"), cTables);
  MakeForm();
  const QString file = Path(QStringLiteral("enc.sql"));
  Form->FSourceSQLScriptFileNameEdit->setText(file);
  const QString text =
      QStringLiteral("INSERT INTO t VALUES ('caf\u00e9 na\u00efve r\u00e9sum\u00e9 \u00e0 la fa\u00e7ade');\r\n");
  // The mark FF FE, then the string's own memory. Each UTF-16 unit takes two bytes, hence size() *
  // 2, and utf16() gives them in host order, which is little-endian on the usual machines.
  QByteArray utf16le("\xFF\xFE", 2);
  utf16le += QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  QByteArray utf16be("\xFE\xFF", 2);
  for (const QChar c : text)
    utf16be += char(c.unicode() >> 8), utf16be += char(c.unicode() & 0xFF);
  // In Latin-1 the accented letters are single bytes. E9 followed by a space or a plain letter is
  // not valid UTF-8, so the fourth case cannot pass for UTF-8, and the twenty copies give the
  // detector more text to judge.
  const QList<QPair<QByteArray, TDroqRadioButton*>> cases = {
      {utf16le, Form->FSourceSQLScriptEncodingUTF16leRadioButton},
      {utf16be, Form->FSourceSQLScriptEncodingUTF16beRadioButton},
      {QByteArray("\xEF\xBB\xBF") + text.toUtf8(), Form->FSourceSQLScriptEncodingUTF8RadioButton},
      {text.toLatin1().repeated(20), Form->FSourceSQLScriptEncodingDefaultRadioButton}};
  for (const auto& [bytes, radio] : cases) {
    WriteFile(file, bytes);
    // Called directly instead of walking to the page. The file name stays the same through the
    // loop, so the page must read the content again at each call and may not go by the name.
    Form->UpdateSourceSQLScriptEncodingPage();
    EXPECT_TRUE(radio->isChecked()) << qPrintable(radio->objectName());
  }
}

TEST_F(WizardTest, TheScriptDialogNamesTheFileAndRemembersItsFolder) {
  // Qt's file dialog keeps its own history and last folder in QSettings. Both formats are
  // redirected into the test folder, so the user's settings neither influence the dialog nor get
  // changed by it.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Path(QStringLiteral("qt")));
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Path(QStringLiteral("qt")));
  ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("sub"))));
  const QString chosen = Path(QStringLiteral("sub/chosen.sql"));
  WriteFile(chosen, "SELECT 1;");
  MakeForm();
  // Starts as the opposite of what the first dialog should report, so a dialog step that did not
  // run would fail the check after the click.
  bool save = true;
  QString folder;
  // The steps are queued before the clicks because a click does not return until its dialog is
  // closed. The first dialog gets the first step, the second dialog the second.
  TDialogScript dialogs;
  dialogs.Then([&](QDialog* Dialog) {
    auto* files = qobject_cast<QFileDialog*>(Dialog);
    ASSERT_NE(files, nullptr);
    save = files->acceptMode() == QFileDialog::AcceptSave;
    files->selectFile(chosen);
    Dialog->accept();
  });
  dialogs.Then([&](QDialog* Dialog) {
    auto* files = qobject_cast<QFileDialog*>(Dialog);
    ASSERT_NE(files, nullptr);
    save = files->acceptMode() == QFileDialog::AcceptSave;
    // Read before the dialog is rejected: this is the folder it opened in, which should be the one
    // remembered from the first dialog.
    folder = files->directory().absolutePath();
    Dialog->reject();
  });
  Form->FSourceSQLScriptFileNameButton->click();
  EXPECT_FALSE(save);
  EXPECT_EQ(Form->FSourceSQLScriptFileNameEdit->text(), chosen);
  // The stored folder keeps its trailing slash, "sub/", while absolutePath() below answers "sub"
  // without one.
  EXPECT_EQ(GetKeyValueSettings()->GetValues(QStringLiteral("LastSQLScriptFolder")), Path(QStringLiteral("sub/")));
  // The export side opens a save dialog but shares the remembered folder with the import side.
  Form->FTargetSQLScriptFileNameButton->click();
  EXPECT_TRUE(save);
  EXPECT_EQ(folder, Path(QStringLiteral("sub")));
  // A rejected dialog must leave the edit as it was, here empty.
  EXPECT_TRUE(Form->FTargetSQLScriptFileNameEdit->text().isEmpty());
}

// ---- Next ------------------------------------------------------------------------------------------------------

TEST_F(WizardTest, NextWaitsForADatabaseAScriptThatExistsAndATargetName) {
  Open(QStringLiteral("cur"), cTables);
  MakeForm();
  // No other database: nothing to pick on either database page.
  EXPECT_EQ(Walk(), (QList<int>{W::pgWelcome, W::pgAction, W::pgDestination, W::pgTargetSQLiteDatabase}));
  EXPECT_EQ(Form->FTargetSQLiteDatabaseComboBox->count(), 0);
  // Going back to the first page keeps the choices made so far. The later steps of this test build
  // on that, so their order matters.
  Form->restart();
  Form->FImportRadioButton->setChecked(true);
  Form->ResetObjects();
  // Import with no source kind picked leads to the SQLite database page, and with "cur" alone in
  // the list that page blocks Next.
  EXPECT_EQ(Walk().last(), W::pgSourceSQLiteDatabase);
  EXPECT_FALSE(Form->button(QWizard::NextButton)->isEnabled());

  // One other database is chosen at once.
  Open(QStringLiteral("other"), QString());
  // Open made "other" the current database. Putting "cur" back turns "other" into the one that can
  // be picked.
  List->SetCurrentMetadata(List->FindAlias(QStringLiteral("cur")));
  Form->restart();
  // Import is still chosen from before the restart, so the walk takes the source pages without
  // setting it again. Stopping at this page by id is needed now that Next is enabled on it.
  EXPECT_EQ(Walk(W::pgSourceSQLiteDatabase).last(), W::pgSourceSQLiteDatabase);
  EXPECT_EQ(Form->FSourceSQLiteDatabaseComboBox->Items(), QStringList{"other"});
  EXPECT_EQ(Form->FSourceSQLiteDatabaseComboBox->currentText(), QStringLiteral("other"));
  EXPECT_TRUE(Form->button(QWizard::NextButton)->isEnabled());

  // A script must exist; a target needs only a name.
  Form->restart();
  Form->FSourceSQLScriptRadioButton->setChecked(true);
  Form->ResetObjects();
  Form->FSourceSQLScriptFileNameEdit->setText(Path(QStringLiteral("missing.sql")));
  EXPECT_EQ(Walk().last(), W::pgSourceSQLScriptFileName);
  // The page asks just for an existing file: cur.db is a database and no script, yet Next is
  // allowed.
  Form->FSourceSQLScriptFileNameEdit->setText(Path(QStringLiteral("cur.db")));
  EXPECT_TRUE(Form->button(QWizard::NextButton)->isEnabled());
  Form->restart();
  Form->FExportRadioButton->setChecked(true);
  Form->FTargetSQLScriptRadioButton->setChecked(true);
  Form->ResetObjects();
  EXPECT_EQ(Walk().last(), W::pgTargetSQLScriptFileName);
  // No file "x" exists, and none has to, since the export is going to create it.
  Form->FTargetSQLScriptFileNameEdit->setText(QStringLiteral("x"));
  EXPECT_TRUE(Form->button(QWizard::NextButton)->isEnabled());
}

TEST_F(WizardTest, TheOptionsAndObjectTypesPagesShowWhatTheKindUses) {
  Open(QStringLiteral("other"), QString());
  Open(QStringLiteral("cur"), cTables);
  MakeForm();
  // Neither page is current here, so isVisible() would be false for every box. isVisibleTo asks
  // instead whether the box would appear once its page is shown; both pages are tried because a
  // box sits on one of them.
  auto shown = [this](std::initializer_list<TDroqCheckBox*> Boxes) {
    QStringList names;
    // The object name loses its ending for comparison: "OptionsUseTransactionCheckBox" is listed
    // as "OptionsUseTransaction". The order is that of the boxes passed in, not that on the page.
    for (TDroqCheckBox* box : Boxes)
      if (box->isVisibleTo(Form->Page(W::pgOptions)) || box->isVisibleTo(Form->Page(W::pgObjectTypes)))
        names.append(box->objectName().remove(QStringLiteral("CheckBox")));
    return names;
  };
  // Refreshes the page for the present choice first, so each check below follows directly from the
  // radio buttons set before it.
  auto options = [&] {
    Form->UpdateOptionsPage();
    return shown({Form->FOptionsEmptyDestinationCheckBox, Form->FOptionsDropDestinationCheckBox,
                  Form->FOptionsUseTransactionCheckBox, Form->FOptionsPrefixIndexNameCheckBox,
                  Form->FOptionsPreserveRowIDCheckBox, Form->FOptionsIncludeColumnListCheckBox});
  };
  // What both directions between two SQLite databases offer. Index name prefixes and column lists
  // are missing: the first belongs to ODBC imports, the second to script exports.
  const QStringList sqlite = {"OptionsEmptyDestination", "OptionsDropDestination", "OptionsUseTransaction",
                              "OptionsPreserveRowID"};
  EXPECT_EQ(options(), sqlite);
  Form->FTargetSQLScriptRadioButton->setChecked(true);
  EXPECT_EQ(options(), (QStringList{"OptionsEmptyDestination", "OptionsDropDestination", "OptionsUseTransaction",
                                    "OptionsPreserveRowID", "OptionsIncludeColumnList"}));
  // The script destination is still ticked, but an import goes by the source buttons, so the
  // column list option must disappear again.
  Form->FImportRadioButton->setChecked(true);
  EXPECT_EQ(options(), sqlite);
  Form->FSourceSQLScriptRadioButton->setChecked(true);
  EXPECT_EQ(options(), QStringList{"OptionsUseTransaction"});
  // A row id to preserve is offered for SQLite sources but not here, where the prefix for index
  // names takes its place.
  Form->FSourceOdbcDataSourceRadioButton->setChecked(true);
  EXPECT_EQ(options(), (QStringList{"OptionsEmptyDestination", "OptionsDropDestination", "OptionsUseTransaction",
                                    "OptionsPrefixIndexName"}));
  // The source is still ODBC, for which constraints, triggers, views and database properties are
  // not offered.
  Form->UpdateObjectTypesPage();
  EXPECT_EQ(shown({Form->FObjectTypesTableStructureCheckBox, Form->FObjectTypesTableDataCheckBox,
                   Form->FObjectTypesIndexesCheckBox, Form->FObjectTypesConstraintsCheckBox,
                   Form->FObjectTypesTriggersCheckBox, Form->FObjectTypesViewsCheckBox,
                   Form->FObjectTypesDatabasePropertiesCheckBox}),
            (QStringList{"ObjectTypesTableStructure", "ObjectTypesTableData", "ObjectTypesIndexes"}));
}

// Follows the life of the objects tree: filled on entering its page, kept when the user goes back
// and returns, emptied by a changed choice and filled anew on the next visit.
TEST_F(WizardTest, AChangedChoiceEmptiesTheTreeAndTheObjectsPageRefillsIt) {
  Open(QStringLiteral("other"), QStringLiteral("CREATE TABLE o(x);"));
  Open(QStringLiteral("cur"), cTables);
  MakeForm();
  EXPECT_EQ(Walk(W::pgObjects).last(), W::pgObjects);
  EXPECT_EQ(Form->FObjectsTree->topLevelItemCount(), 3);
  EXPECT_EQ(Form->Page(W::pgObjects)->title(), QStringLiteral("Select objects to export"));
  // This tick is the marker for the rest of the test: it survives as long as the tree is not
  // rebuilt.
  Form->FObjectsTree->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  // Back and Next keep the ticks.
  Form->back();
  Form->next();
  EXPECT_EQ(Form->FObjectsTree->topLevelItem(0)->checkState(0), Qt::Unchecked);
  Form->back();
  // click() toggles the box and emits clicked, as a user's click would, which empties the tree at
  // once and not on the next visit.
  Form->FObjectTypesTriggersCheckBox->click();
  EXPECT_EQ(Form->FObjectsTree->topLevelItemCount(), 0);
  Form->next();
  EXPECT_EQ(Form->FObjectsTree->topLevelItemCount(), 3);
  // Ticked again, because the refilled tree starts from the defaults and the earlier choice is
  // gone. The count stays at three, as cTables has no triggers that could be added or lost.
  EXPECT_EQ(Form->FObjectsTree->topLevelItem(0)->checkState(0), Qt::Checked);
  // An import lists the other database's objects.
  Form->restart();
  // Switching the direction empties the tree too, since its objects come from another database.
  Form->FImportRadioButton->click();
  EXPECT_EQ(Form->FObjectsTree->topLevelItemCount(), 0);
  EXPECT_EQ(Walk(W::pgObjects).last(), W::pgObjects);
  EXPECT_EQ(Form->Page(W::pgObjects)->title(), QStringLiteral("Select objects to import"));
  ASSERT_EQ(Form->FObjectsTree->topLevelItemCount(), 1);
  EXPECT_EQ(Form->FObjectsTree->topLevelItem(0)->text(0), QStringLiteral("o"));
}

// An attached database's objects are listed, but left out of the current database's export unless
// the user ticks them; ticked, they arrive under a name the destination has (its own database), in a
// database and in a script that the engine's shell would load.
TEST_F(WizardTest, AnAttachedDatabasesObjectsAreLeftOutUnlessTickedAndArriveInTheDestinationsOwnSchema) {
  // The index shares the fate of its table: a ticked inbox has to bring inbox_m and the row along.
  const QString small = Create(QStringLiteral("small.db"), QStringLiteral("CREATE TABLE inbox(m); CREATE INDEX inbox_m ON inbox(m);"
                                                                        "INSERT INTO inbox VALUES ('hi');"));
  // Opened before "cur", so it is not the current database and is the one destination the form can
  // pick.
  TDLSQLiteMetadata* dest = Open(QStringLiteral("dest"), QString());
  TDLSQLiteMetadata* current = Open(QStringLiteral("cur"), cTables);
  current->Database()->Attachments().Attach(small, QStringLiteral("small"), QByteArray());
  // The model is reloaded after attaching so that it knows the tables of the attached file.
  current->Refresh();
  struct TCase {
    const char* Name;
    bool ToScript;
    bool Tick;
  };
  // Numbers the output files, out1.sql onwards, so no run reads a script or a loaded database left
  // by an earlier one.
  int run = 0;
  // The order of the two database cases matters. They share dest, so the unticked one has to come
  // first: an inbox left there by the ticked run would appear among its tables.
  for (const TCase& c : {TCase{"into a script, as offered", true, false}, TCase{"into a script, ticked", true, true},
                         TCase{"into a database, as offered", false, false},
                         TCase{"into a database, ticked", false, true}}) {
    SCOPED_TRACE(c.Name);
    const QString script = Path(QStringLiteral("out%1.sql").arg(++run));
    // Each form starts from the state the previous one stored: the choices are made anew.
    MakeForm();
    Form->FExportRadioButton->setChecked(true);
    if (c.ToScript) {
      Form->FTargetSQLScriptRadioButton->setChecked(true);
      Form->FTargetSQLScriptFileNameEdit->setText(script);
    } else {
      Form->FTargetSQLiteDatabaseRadioButton->setChecked(true);
    }
    ASSERT_EQ(Walk(W::pgObjects).last(), W::pgObjects);
    QTreeWidgetItem* inbox = nullptr;
    // Objects of the attached database carry its alias in the tree, "small.inbox", while those of
    // the main one appear under their bare names. Everything except the attached table must be
    // offered ticked.
    for (int i = 0; i < Form->FObjectsTree->topLevelItemCount(); ++i) {
      QTreeWidgetItem* node = Form->FObjectsTree->topLevelItem(i);
      if (node->text(0) == QLatin1String("small.inbox"))
        inbox = node;
      else
        EXPECT_EQ(node->checkState(0), Qt::Checked) << qPrintable(node->text(0));
    }
    ASSERT_NE(inbox, nullptr);
    EXPECT_EQ(inbox->checkState(0), Qt::Unchecked);
    if (c.Tick)
      inbox->setCheckState(0, Qt::Checked);
    // Goes on from the objects page, through the run, to the last page.
    Walk();
    EXPECT_TRUE(LogLines().contains(QStringLiteral("Data transfer complete"))) << qPrintable(LogLines().join(u'\n'));
    EXPECT_TRUE(Reports.isEmpty()) << qPrintable(Reports.join(u'\n'));
    QStringList tables;
    QStringList rows;
    if (c.ToScript) {
      // Loaded as the engine's shell loads a script: the whole text, through a fresh file.
      QFile file(script);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      const QString loaded = Create(QStringLiteral("loaded%1.db").arg(run), QString());
      // Called for its effect on the file; the result of running the script is not needed.
      FileColumn(loaded, QString::fromUtf8(file.readAll()));
      tables = FileColumn(loaded, QStringLiteral("SELECT name FROM sqlite_master ORDER BY name"));
      // Queried just in the ticked case, since without the tick there is no main.inbox and the
      // query would fail.
      if (c.Tick)
        rows = FileColumn(loaded, QStringLiteral("SELECT m FROM main.inbox"));
    } else {
      tables = Rows(dest, QStringLiteral("SELECT name FROM main.sqlite_master ORDER BY name"));
      if (c.Tick)
        rows = Rows(dest, QStringLiteral("SELECT m FROM main.inbox"));
    }
    // The names are sorted, so the index inbox_m follows its table. Both kinds of target must end
    // with the same objects.
    const QStringList expected = c.Tick ? QStringList{"a", "b", "c", "inbox", "inbox_m"} : QStringList{"a", "b", "c"};
    EXPECT_EQ(tables, expected);
    EXPECT_EQ(rows, c.Tick ? QStringList{"hi"} : QStringList());
    // MakeForm constructs the new form before its assignment destroys the old one. Releasing it
    // here ends this form, and its part in the stored state, before the next one is built.
    Form.reset();
  }
}

// ---- Running ----------------------------------------------------------------------------------------------

class WizardRunTest : public WizardTest {
protected:
  void SetUp() override {
    // The base class comes first because it creates the list that Open adds to. The databases
    // follow, then the form, which is walked to the page from which one Next starts the run.
    WizardTest::SetUp();
    // The destination already has a table a with the row 'old'. Tests use it to tell a replaced
    // table (1 and 2) from an untouched one (old).
    Dest = Open(QStringLiteral("dest"), QStringLiteral("CREATE TABLE a(x); INSERT INTO a VALUES ('old');"));
    Open(QStringLiteral("cur"), cTables);
    MakeForm();
    ASSERT_EQ(Walk(W::pgReadyToStart).last(), W::pgReadyToStart);
  }
  // Next onto the In progress page; During runs inside the run, at its first chance.
  void Start(std::function<void()> During = nullptr) {
    // The run is still going when next() returns. The zero timer fires once WaitForRun lets the
    // event loop turn, so During meets a run in progress; with Form as its context, the timer is
    // dropped if the form goes away.
    Form->next();
    if (During)
      QTimer::singleShot(0, Form.get(), During);
    ASSERT_TRUE(WaitForRun());
  }
  // A plain pointer obtained through List and not deleted here. It must not be used after TearDown
  // has released the list.
  TDLSQLiteMetadata* Dest = nullptr;
};

TEST_F(WizardRunTest, ARunLogsItsStepsFillsTheBarAndEndsWithTheTotalTime) {
  Start();
  const QStringList lines = LogLines();
  // Stops the test before the indexes below, counted from the end, could fall outside the list.
  ASSERT_GE(lines.size(), 4);
  EXPECT_TRUE(lines.contains(QStringLiteral("Create table: a"))) << qPrintable(lines.join(u'\n'));
  // A finished run closes its log with three lines: an empty one, the result and the total time.
  EXPECT_EQ(lines[lines.size() - 3], QString());
  EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("Data transfer complete"));
  // Accepts 0 to 9 seconds; a run of ten seconds or more would fail the pattern.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Total time: 00:00:0\\d$")).match(lines.last()).hasMatch())
      << qPrintable(lines.last());
  EXPECT_EQ(Form->FInProgressProgressBar->value(), 1000);
  EXPECT_TRUE(Form->button(QWizard::NextButton)->isEnabled());
  EXPECT_TRUE(Form->button(QWizard::BackButton)->isEnabled());
  // The row 'old' is gone: the table was dropped and made again before the data came in.
  EXPECT_EQ(Rows(Dest, QStringLiteral("SELECT x FROM a ORDER BY x")), (QStringList{"1", "2"}));
  // Back and Next run it again, with a fresh log.
  Form->back();
  // The form is back on pgReadyToStart, which is where Start expects it.
  Start();
  // A count of one, not two, shows that the second run cleared the log of the first.
  EXPECT_EQ(LogLines().count(QStringLiteral("Data transfer complete")), 1);
  Form->next();
  EXPECT_EQ(Form->currentId(), W::pgFinish);
  // With the transfer done there is nothing left to go back to or to cancel.
  EXPECT_FALSE(Form->button(QWizard::BackButton)->isEnabled());
  EXPECT_FALSE(Form->button(QWizard::CancelButton)->isEnabled());
  // The last page offers Finish, and no Next.
  EXPECT_FALSE(Form->button(QWizard::NextButton)->isVisible());
  EXPECT_TRUE(Form->button(QWizard::FinishButton)->isVisible());
  EXPECT_TRUE(Form->button(QWizard::FinishButton)->isEnabled());
  EXPECT_TRUE(Reports.isEmpty()) << qPrintable(Reports.join(u'\n'));
}

TEST_F(WizardRunTest, CancelDuringARunAbortsItAndTheTransactionLeavesTheDestination) {
  // Both flags start as the opposite of the expected value, so the test also fails if the callback
  // never ran.
  bool backDuringRun = true;
  bool shownDuringRun = false;
  Start([this, &backDuringRun, &shownDuringRun] {
    backDuringRun = Form->button(QWizard::BackButton)->isEnabled();
    // During a run the button asks for an abort and leaves the window open, hence the visibility
    // check right after the click.
    Form->button(QWizard::CancelButton)->click();
    shownDuringRun = Form->isVisible();
  });
  EXPECT_FALSE(backDuringRun);
  EXPECT_TRUE(shownDuringRun);
  EXPECT_TRUE(Form->isVisible());
  const QStringList lines = LogLines();
  // An aborted log ends with two lines, the empty one and the result, without a total time.
  EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{QString(), QStringLiteral("Data transfer aborted")}));
  EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("Total time")));
  // The rollback has to bring back both the dropped table with its old row and the schema: one
  // entry in sqlite_master means that neither b nor c stayed behind.
  EXPECT_EQ(Rows(Dest, QStringLiteral("SELECT x FROM a")), QStringList{"old"});
  EXPECT_EQ(Rows(Dest, QStringLiteral("SELECT count(*) FROM sqlite_master")), QStringList{"1"});
}

TEST_F(WizardRunTest, EscapeDuringARunAbortsAndDoesNotClose) {
  // The key goes to the form itself, in the middle of the run.
  Start([this] { QTest::keyClick(Form.get(), Qt::Key_Escape); });
  EXPECT_TRUE(Form->isVisible());
  EXPECT_EQ(LogLines().last(), QStringLiteral("Data transfer aborted"));
  // Idle, Escape closes.
  QTest::keyClick(Form.get(), Qt::Key_Escape);
  // The same key that aborted the run before now closes the window, because no run is in progress.
  EXPECT_FALSE(Form->isVisible());
}

TEST_F(WizardRunTest, AFailingRunLogsTheEngineErrorAndShowsItOnce) {
  // Without the drop, creating table a meets the one already in the destination, and the engine
  // refuses it.
  Form->FOptionsDropDestinationCheckBox->setChecked(false);
  Start();
  // The error reaches the handler a single time although it is also written to the log.
  ASSERT_EQ(Reports.size(), 1);
  EXPECT_TRUE(Reports[0].contains(QStringLiteral("already exists"))) << qPrintable(Reports[0]);
  const QStringList lines = LogLines();
  // The line break in front makes sure that the message starts a line of its own and carries the
  // same text as the report.
  EXPECT_TRUE(lines.join(u'\n').contains(QStringLiteral("\nData transfer error: ") + Reports[0]))
      << qPrintable(lines.join(u'\n'));
  EXPECT_TRUE(Form->button(QWizard::NextButton)->isEnabled());
  // The transaction was on, so the failed run leaves the destination as it was.
  EXPECT_EQ(Rows(Dest, QStringLiteral("SELECT x FROM a")), QStringList{"old"});
}

TEST_F(WizardTest, EscapeWithAListDroppedDownClosesOnlyTheList) {
  Open(QStringLiteral("other"), QString());
  Open(QStringLiteral("cur"), cTables);
  MakeForm();
  Walk(W::pgTargetSQLiteDatabase);
  Form->FTargetSQLiteDatabaseComboBox->showPopup();
  // The opened list is a window of its own, and keys have to be sent to it and not to the combo
  // box.
  QWidget* popup = QApplication::activePopupWidget();
  ASSERT_NE(popup, nullptr);
  QTest::keyClick(popup, Qt::Key_Escape);
  // The form sees the same key while the list is closing.
  QTest::keyClick(Form.get(), Qt::Key_Escape);
  EXPECT_TRUE(Form->isVisible());
  // Lets the closing of the list finish. After that no list stands between the key and the form,
  // so the next Escape closes the window.
  QApplication::processEvents();
  QTest::keyClick(Form.get(), Qt::Key_Escape);
  EXPECT_FALSE(Form->isVisible());
}

// ---- The service ---------------------------------------------------------------------------------------

TEST_F(WizardTest, TheServiceShowsTheSameWindowAgainAndStoresItsStateWhenReleased) {
  // The service owns its form, so this test goes without MakeForm, and the fixture's Form stays
  // empty. That rules out Walk and LogLines, which work on that member.
  Open(QStringLiteral("other"), QString());
  Open(QStringLiteral("cur"), cTables);
  std::shared_ptr<IDataTransferWizard> wizard = GetService<IDataTransferWizard>();
  wizard->SetMetadataList(List.get());
  EXPECT_EQ(wizard->GetMetadataList(), List.get());
  // The interface does not give access to the window, so the cast goes to the class behind it. The
  // pointer is valid as long as the service is.
  W* form = static_cast<TDataTransferWizard*>(wizard.get())->WizardForm();
  QStringList seen;
  TDialogScript dialogs;
  // Execute returns when its window closes, so what happens during a showing is scripted
  // beforehand, one step per call.
  dialogs.Then([&](QDialog*) {
    form->FOptionsEmptyDestinationCheckBox->setChecked(true);
    // Presses Next through all pages by hand and waits on the In progress page, where Next is
    // disabled until the run has ended.
    while (form->currentId() != W::pgFinish) {
      if (form->currentId() == W::pgInProgress) {
        EXPECT_TRUE(WaitFor([form] { return !form->InProgress() && form->button(QWizard::NextButton)->isEnabled(); }));
      }
      form->next();
    }
    seen.append(form->FInProgressLog->toPlainText());
    form->button(QWizard::FinishButton)->click();
  });
  dialogs.Then([&](QDialog*) {
    // The second showing starts on the first page again but keeps the ticked option, the filled
    // tree and the log, as it is the same form.
    EXPECT_EQ(form->currentId(), W::pgWelcome);
    EXPECT_TRUE(form->FOptionsEmptyDestinationCheckBox->isChecked());
    EXPECT_EQ(form->FObjectsTree->topLevelItemCount(), 3);
    seen.append(form->FInProgressLog->toPlainText());
    form->reject();
  });
  wizard->Execute();
  wizard->Execute();
  EXPECT_EQ(dialogs.Shown(), 2);
  // Both entries must exist before they are indexed. Equal texts show that the log of the first
  // showing was still there in the second.
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(seen[0].contains(QStringLiteral("Data transfer complete")));
  // Gives up the test's reference, after which the state is expected in the settings. The form
  // pointer must not be used from here on.
  wizard.reset();
  const QStringList state = GetAppUISettings()->DataTransferWizardState();
  // A ticked box is stored as -1, and a combo box by its current text.
  EXPECT_TRUE(state.contains(QStringLiteral("OptionsEmptyDestinationCheckBox=-1")));
  EXPECT_TRUE(state.contains(QStringLiteral("TargetSQLiteDatabaseComboBox=other")));

  // A service let go without a showing writes the state again, without the database lists.
  GetService<IDataTransferWizard>().reset();
  const QStringList again = GetAppUISettings()->DataTransferWizardState();
  EXPECT_TRUE(again.contains(QStringLiteral("OptionsEmptyDestinationCheckBox=-1")));
  EXPECT_FALSE(again.join(u'\n').contains(QStringLiteral("ComboBox")));
  // One line fewer, and no combo box among those left: the entry for the target database is what
  // went missing, while the other choices were read back and written again.
  EXPECT_EQ(again.size(), state.size() - 1);
}

// ---- Pictures under a display server -----------------------------------------------------------------------

namespace {

// Starts this same test program a second time under a virtual X server, restricted to one disabled
// test that saves the picture. The parent then checks the child's output and the file.
void RunPictureChild(const QString& Test, const QString& Picture) {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
  // The skip returns from this helper and not from its caller, so a test should do nothing after
  // the call that depends on the picture.
  if (xvfb.isEmpty())
    GTEST_SKIP() << "xvfb-run is not installed";
  // An old picture would satisfy the check at the end even if the child saved none.
  QFile::remove(Picture);
  QProcess child;
  // Joins the error stream to the output, so one read gives the complete text for the check and
  // for the failure message.
  child.setProcessChannelMode(QProcess::MergedChannels);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Replaces the offscreen platform for the child alone, whose environment is a copy. The second
  // variable tells the picture test where to save.
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QStringLiteral("DROQ_SCREENSHOT_FILE"), Picture);
  child.setProcessEnvironment(environment);
  // With -a, xvfb-run looks for a free server number, so several runs can go side by side. The
  // test is marked disabled, so the filter alone would not make it run.
  child.start(xvfb, {QStringLiteral("-a"), QCoreApplication::applicationFilePath(),
                     QStringLiteral("--gtest_filter=") + Test, QStringLiteral("--gtest_also_run_disabled_tests")});
  // The limit is in milliseconds, two minutes in all.
  ASSERT_TRUE(child.waitForFinished(120000));
  const QString output = QString::fromLocal8Bit(child.readAll());
  // The count matters: a filter that matches nothing also ends in success, but with "0 tests".
  EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
  EXPECT_TRUE(QFile::exists(Picture));
}

} // namespace

// Disabled because it needs the variable that RunPictureChild sets; the test after it runs it in a
// child process.
TEST_F(WizardTest, DISABLED_ObjectsPagePicture) {
  Open(QStringLiteral("other"), QString());
  // The index and the trigger give table a more child nodes, so that some can be unticked for the
  // picture.
  Open(QStringLiteral("cur"), cTables + QStringLiteral("CREATE INDEX a_x ON a(x); CREATE TRIGGER a_t AFTER INSERT ON a "
                                                       "BEGIN SELECT 1; END;"));
  MakeForm();
  ASSERT_EQ(Walk(W::pgObjects).last(), W::pgObjects);
  QTreeWidgetItem* a = Form->FObjectsTree->topLevelItem(0);
  a->child(1)->setCheckState(0, Qt::Unchecked);
  a->child(3)->setCheckState(0, Qt::Unchecked);
  Form->FObjectsTree->expandAll();
  // With some children ticked and others not, the parent shows the state in between.
  EXPECT_EQ(a->checkState(0), Qt::PartiallyChecked);
  // The condition never holds, so this is a plain wait that gives the window time to paint before
  // it is grabbed.
  WaitFor([] { return false; }, 300);
  EXPECT_TRUE(Form->grab().toImage().save(qEnvironmentVariable("DROQ_SCREENSHOT_FILE")));
}

TEST_F(WizardTest, ObjectsPagePictureUnderXvfb) {
  // The filter is the suite and test name as text, so renaming the picture test means changing it
  // here too.
  RunPictureChild(QStringLiteral("WizardTest.DISABLED_ObjectsPagePicture"),
                  ScreenshotFileName(QStringLiteral("wizard-objects.png")));
}

TEST_F(WizardTest, DISABLED_InProgressPagePicture) {
  Open(QStringLiteral("other"), QString());
  Open(QStringLiteral("cur"), cTables);
  MakeForm();
  // Walk waits for the run on this page before it returns, so the picture shows a full bar and a
  // finished log.
  ASSERT_EQ(Walk(W::pgInProgress).last(), W::pgInProgress);
  EXPECT_EQ(Form->FInProgressProgressBar->value(), 1000);
  EXPECT_TRUE(LogLines().contains(QStringLiteral("Data transfer complete")));
  WaitFor([] { return false; }, 300);
  EXPECT_TRUE(Form->grab().toImage().save(qEnvironmentVariable("DROQ_SCREENSHOT_FILE")));
}

TEST_F(WizardTest, InProgressPagePictureUnderXvfb) {
  // Same link by name as for the objects page: the text has to match the disabled test above.
  RunPictureChild(QStringLiteral("WizardTest.DISABLED_InProgressPagePicture"),
                  ScreenshotFileName(QStringLiteral("wizard-in-progress.png")));
}
