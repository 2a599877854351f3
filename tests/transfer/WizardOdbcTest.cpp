// The transfer wizard with an ODBC source, reached through the SQLite3 driver: the objects tree it
// reads, a whole run, and the options the launcher takes from the controls.

#include "WizardFixtures.h"

#include "OdbcConnectionEditor.h"
#include "Button.h"
#include "CheckBox.h"
#include "OdbcToSQLiteDb.h"
#include "DialogScript.h"
#include "Edit.h"
#include "OdbcFixtures.h"
#include "RadioButton.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QTreeWidget>

namespace {

using W = TDataTransferWizardForm;

// The view and the trigger are here to be left out: the tree is expected to list neither. The row
// counts differ, two orders against three notes, so a mix-up of the two tables shows in the
// results.
const QString cOdbcSource = QStringLiteral("CREATE TABLE orders(id INTEGER PRIMARY KEY, day TEXT NOT NULL, qty INT);"
                                           "CREATE INDEX orders_day ON orders(day);"
                                           "CREATE TABLE notes(body TEXT);"
                                           "CREATE VIEW recent AS SELECT * FROM orders;"
                                           "CREATE TRIGGER orders_ins AFTER INSERT ON orders BEGIN SELECT 1; END;"
                                           "INSERT INTO orders VALUES (1, '2024-01-02', 3), (2, '2024-02-03', 4);"
                                           "INSERT INTO notes VALUES ('a'), ('b'), ('c');");

// name|type id|check of every node, children indented.
QStringList TreeLines(const QTreeWidget* Tree) {
  QStringList lines;
  // Three check states need three marks: a parent whose children are partly ticked gives '~'. A
  // ticked data node reads "Copy records|data|x".
  auto line = [](const QTreeWidgetItem* Node) {
    return Node->text(0) + u'|' + Node->text(2) + u'|' +
           (Node->checkState(0) == Qt::Checked     ? u'x'
            : Node->checkState(0) == Qt::Unchecked ? u'-'
                                                   : u'~');
  };
  for (int i = 0; i < Tree->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* node = Tree->topLevelItem(i);
    lines.append(line(node));
    // Only two levels are walked, so anything nested deeper would not show up in the lines.
    for (int j = 0; j < node->childCount(); ++j)
      lines.append(QStringLiteral("  ") + line(node->child(j)));
  }
  return lines;
}

} // namespace

// Each test starts with a fresh wizard set to import into Dest from a SQLite file read through
// ODBC; a test needing another source only replaces the connection text.
class WizardOdbcTest : public WizardTest {
protected:
  static void SetUpTestSuite() {
    // This static function hides the base class's one, which therefore has to be called by name.
    WizardTest::SetUpTestSuite();
    TOdbcTestConfig::Instance();
  }
  void SetUp() override {
    WizardTest::SetUp();
    Create(QStringLiteral("odbc-source.db"), cOdbcSource);
    // The destination already has a notes table whose row is not in the source, so a test can tell
    // a replaced table from one left alone.
    Dest =
        Open(QStringLiteral("cur"), QStringLiteral("CREATE TABLE notes(body TEXT); INSERT INTO notes VALUES ('old');"));
    MakeForm();
    Form->FImportRadioButton->setChecked(true);
    Form->FSourceOdbcDataSourceRadioButton->setChecked(true);
    Form->FSourceOdbcConnectionEdit->setText(
        QStringLiteral("DRIVER={SQLite3};Database=%1").arg(Path(QStringLiteral("odbc-source.db"))));
  }
  TDLSQLiteMetadata* Dest = nullptr;
};

TEST_F(WizardOdbcTest, TheTreeListsTablesWithStructureDataAndIndexesOnly) {
  EXPECT_TRUE(Form->FSourceOdbcDataSourceRadioButton->isEnabled());
  EXPECT_TRUE(Form->FSourceOdbcConnectionButton->isEnabled());
  // Index nodes are still listed but start unticked. That makes orders partial (two children
  // ticked, two not, hence '~'), while notes, with no index, stays fully ticked.
  Form->FObjectTypesIndexesCheckBox->setChecked(false);
  EXPECT_EQ(Walk(W::pgObjects).last(), W::pgObjects);
  // The driver lists the INTEGER PRIMARY KEY as an automatic unique index; views are not read.
  QStringList lines = TreeLines(Form->FObjectsTree);
  // The generated part of the index name is cut up to the next '|', so a line like "
  // sqlite_autoindex_orders_1|index|-" compares as "  sqlite_autoindex|index|-" whatever the
  // driver calls it.
  lines.replaceInStrings(QRegularExpression(QStringLiteral("sqlite_autoindex_[^|]+")),
                         QStringLiteral("sqlite_autoindex"));
  EXPECT_EQ(lines, (QStringList{"orders|table|~", "  Copy table structure|structure|x", "  Copy records|data|x",
                                "  sqlite_autoindex|index|-", "  orders_day|index|-", "notes|table|x",
                                "  Copy table structure|structure|x", "  Copy records|data|x"}))
      << qPrintable(lines.join(u'\n'));
  EXPECT_TRUE(Reports.isEmpty()) << qPrintable(Reports.join(u'\n'));
}

TEST_F(WizardOdbcTest, ARunImportsTheTickedTablesWithTheirRowsAndIndexes) {
  // Both sides have a notes table; with dropping on, the rows expected below are a, b and c
  // without the destination's 'old'.
  Form->FOptionsDropDestinationCheckBox->setChecked(true);
  Walk();
  EXPECT_EQ(Form->currentId(), W::pgFinish);
  EXPECT_TRUE(LogLines().contains(QStringLiteral("Data transfer complete"))) << qPrintable(LogLines().join(u'\n'));
  EXPECT_TRUE(Reports.isEmpty()) << qPrintable(Reports.join(u'\n'));
  EXPECT_EQ(Rows(Dest, QStringLiteral("SELECT id || ' ' || day || ' ' || qty FROM orders ORDER BY id")),
            (QStringList{"1 2024-01-02 3", "2 2024-02-03 4"}));
  EXPECT_EQ(Rows(Dest, QStringLiteral("SELECT body FROM notes ORDER BY body")), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(Rows(Dest, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name = 'orders_day'")),
            QStringList{"orders_day"});
}

TEST_F(WizardOdbcTest, AnUntickedTableStaysOutAndAFailingConnectionLeavesTheTreeEmpty) {
  EXPECT_EQ(Walk(W::pgObjects).last(), W::pgObjects);
  // Without a recursive flag the search covers top-level nodes only, so this finds the table and
  // no child.
  const QList<QTreeWidgetItem*> notes = Form->FObjectsTree->findItems(QStringLiteral("notes"), Qt::MatchExactly);
  ASSERT_EQ(notes.size(), 1);
  notes[0]->setCheckState(0, Qt::Unchecked);
  Walk();
  // The surviving 'old' shows that the unticked table was neither emptied, dropped nor added to.
  EXPECT_EQ(Rows(Dest, QStringLiteral("SELECT body FROM notes")), QStringList{"old"});
  EXPECT_EQ(Rows(Dest, QStringLiteral("SELECT count(*) FROM orders")), QStringList{"2"});

  // The tree was filled by the first pass, so the zero count below also proves that a failed read
  // keeps no nodes of the earlier source.
  Form->restart();
  Form->FSourceOdbcConnectionEdit->setText(QStringLiteral("DRIVER={No Such Driver};PWD=topsecret"));
  Walk(W::pgObjects);
  EXPECT_EQ(Form->FObjectsTree->topLevelItemCount(), 0);
  // Some report has to exist first, or the password check after it would pass on empty text.
  ASSERT_FALSE(Reports.isEmpty());
  EXPECT_FALSE(Reports.join(u'\n').contains(QStringLiteral("topsecret")));
}

TEST_F(WizardOdbcTest, TheLauncherTakesItsOptionsFromTheControls) {
  Form->FillObjectsTree();
  // Option is a Qt property name looked up at run time; a misspelt one reads as false and fails
  // the round where its box is on.
  struct TCase {
    TDroqCheckBox* Box;
    const char* Option;
  };
  const QList<TCase> cases = {
      {Form->FOptionsEmptyDestinationCheckBox, "EmptyDestination"},
      {Form->FOptionsDropDestinationCheckBox, "DropDestination"},
      {Form->FOptionsUseTransactionCheckBox, "UseTransaction"},
      {Form->FObjectTypesConstraintsCheckBox, "IncludeConstraints"},
      {Form->FOptionsPrefixIndexNameCheckBox, "PrefixIndexName"},
  };
  // Each box in turn is set opposite to the other four, in both directions, so two swapped options
  // cannot go unnoticed. With DropDestination on, the other four must read false; in the second
  // pass it alone must read false.
  for (const bool on : {true, false})
    for (const TCase& c : cases) {
      // This loop also sets the box under test, so the line after it has to come second.
      for (const TCase& other : cases)
        other.Box->setChecked(!on);
      c.Box->setChecked(on);
      // A new service each round keeps options and objects from adding up; the object count stays
      // at 2, for orders and notes.
      TOdbcToSQLiteDb service;
      Form->ConfigureOdbcImport(&service);
      for (const TCase& other : cases)
        EXPECT_EQ(service.Options()->property(other.Option).toBool(), other.Box == c.Box ? on : !on)
            << c.Option << " " << other.Option;
      EXPECT_FALSE(service.Options()->HideExceptions);
      EXPECT_FALSE(service.Options()->RemoveDBOPrefix);
      EXPECT_EQ(service.Options()->ObjectOptions()->Count(), 2);
      EXPECT_EQ(service.DestDatabase(), Dest->Database());
    }
}

TEST_F(WizardOdbcTest, TheButtonEditsTheConnectionAndAChangeEmptiesTheTree) {
  Form->FSourceOdbcConnectionEdit->setText(Form->FSourceOdbcConnectionEdit->Text() + QStringLiteral(";PWD=s3cret"));
  Form->FillObjectsTree();
  ASSERT_EQ(Form->FObjectsTree->topLevelItemCount(), 2);
  QString shown;
  TDialogScript script;
  // The script is queued before the click, because the dialog is answered while click() is still
  // running. The cast is unchecked and relies on the button opening this very dialog.
  script.Then([&shown](QDialog* Dialog) {
    QLineEdit* edit = static_cast<TfrmConnEdit*>(Dialog)->ConnectionStringEdit();
    shown = edit->text();
    edit->setText(edit->text().replace(QStringLiteral("odbc-source.db"), QStringLiteral("other.db")));
    TDialogScript::Click(Dialog, QStringLiteral("OK"));
  });
  Form->FSourceOdbcConnectionButton->click();
  // The dialog shows the text without the password, yet the edited result carries it again: only
  // the file name may change.
  EXPECT_FALSE(shown.contains(QStringLiteral("s3cret"))) << qPrintable(shown);
  EXPECT_EQ(Form->FSourceOdbcConnectionEdit->Text(),
            QStringLiteral("DRIVER={SQLite3};Database=%1;PWD=s3cret").arg(Path(QStringLiteral("other.db"))));
  EXPECT_EQ(Form->FObjectsTree->topLevelItemCount(), 0);
}

// A data source with case-sensitive names: of users and "Users", only the ticked one arrives.
TEST_F(WizardOdbcTest, OfTwoTablesWhoseNamesDifferInCaseOnlyTheTickedOneArrives) {
  QString reason;
  TPgServer* pg = TPgServer::Get(&reason);
  if (!pg)
    GTEST_SKIP() << "PostgreSQL server not available: " << reason.toStdString();
  // Dropping the schema first clears what an earlier run left. PostgreSQL folds unquoted names to
  // lower case, so only the quoted table keeps its capital; different columns and rows tell the
  // two apart.
  ASSERT_TRUE(pg->Run(QStringLiteral("DROP SCHEMA IF EXISTS wcs CASCADE; CREATE SCHEMA wcs;"
                                     "CREATE TABLE wcs.users(id int); INSERT INTO wcs.users VALUES (1);"
                                     "CREATE TABLE wcs.\"Users\"(name text); INSERT INTO wcs.\"Users\" VALUES ('two');")));
  Form->FSourceOdbcConnectionEdit->setText(pg->ConnectionString());
  EXPECT_EQ(Walk(W::pgObjects).last(), W::pgObjects);
  // Gives null for no match and also for several, so the asserts below guard the later
  // dereference.
  const auto node = [&](const char* Name) {
    const QList<QTreeWidgetItem*> found = Form->FObjectsTree->findItems(
        QString::fromLatin1(Name), Qt::MatchExactly | Qt::MatchCaseSensitive);
    return found.size() == 1 ? found[0] : nullptr;
  };
  ASSERT_NE(node("users"), nullptr);
  ASSERT_NE(node("Users"), nullptr);
  // Clearing comes before ticking, as the other order would undo the tick.
  Form->FObjectsUnselectAll->click();
  node("Users")->setCheckState(0, Qt::Checked);
  Walk();
  EXPECT_TRUE(Reports.isEmpty()) << qPrintable(Reports.join(u'\n'));
  EXPECT_TRUE(LogLines().contains(QStringLiteral("Data transfer complete"))) << qPrintable(LogLines().join(u'\n'));
  // SQLite ignores case in table names, so the two could not exist side by side here. The default
  // binary order puts "Users" before "notes", which is the table from SetUp.
  EXPECT_EQ(Rows(Dest, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")),
            (QStringList{"Users", "notes"}));
  EXPECT_EQ(Rows(Dest, QStringLiteral("SELECT name FROM Users")), QStringList{"two"});
}
