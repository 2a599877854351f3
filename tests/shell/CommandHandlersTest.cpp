// The main window's everyday commands: closing SQL tabs from the tab strip, opening scripts, cloning
// rows, savepoints named by the user, commenting lines in the code editor.

#include "SessionFixtures.h"
#include "DatabaseCommands.h"
#include "ObjectCommands.h"
#include "RowCommands.h"
#include "SQLCommands.h"

#include "DB.DataSource.h"
#include "DBGrid.h"
#include "Dialogs.GenericTextInput.h"
#include "MetadataList.h"
#include "SQLViewModel.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.Table.h"
#include "SQLEditor.h"

#include <QFile>
#include <memory>

namespace {

class CommandHandlersTest : public SessionTest {
protected:
  void SetUp() override {
    SessionTest::SetUp();
    Settings()->SetAutoSaveFiles(false);
    Start();
  }

  TDLSQLiteDatabaseExt* Connection(const QString& Alias) const {
    return Model->MetadataList()->FindAlias(Alias)->Database();
  }
  // Tabs until there are Count, each with a tab sheet of its own.
  void MakeTabs(int Count) {
    while (SQLTabs().size() < Count)
      Model->SQLCommands()->NewSQLTab();
    for (TQuenlorSQLViewModel* tab : SQLTabs())
      if (!tab->ViewContainer()) {
        auto* sheet = new QObject(&Sheets);
        // A control inside the sheet: the tab strip reports the sheet, the view lies inside it.
        tab->SetViewContainer(new QObject(sheet));
      }
  }
  static QObject* SheetOf(TQuenlorSQLViewModel* Tab) { return Tab->ViewContainer()->parent(); }
  static TDialogAnswers::TAnswer TypeText(const QString& Text) {
    return [=](QWidget* form) {
      auto* input = qobject_cast<TfrmGenericTextInput*>(form);
      ASSERT_NE(input, nullptr);
      input->edValue->setText(Text);
      input->btnOK->click();
    };
  }
  // Lets the queued commands run.
  static void Settle() {
    for (int i = 0; i < 5; ++i)
      QCoreApplication::processEvents();
  }

  QObject Sheets;
};

} // namespace

TEST_F(CommandHandlersTest, CloseOtherTabsKeepsTheClickedAndTheRefusingTab) {
  MakeTabs(4);
  QList<TQuenlorSQLViewModel*> tabs = SQLTabs();
  tabs[2]->SetSQL(QStringLiteral("select 'unsaved'"));
  tabs[3]->SetSelected(true);
  Model->SetLastPopupTab(SheetOf(tabs[1]));

  Dialogs.Add(ChooseOption(QStringLiteral("Cancel")));
  Model->SQLCommands()->acCloseOtherSQLTabsFromTabExecute(nullptr);
  // Nothing is freed while the command (and its popup menu) runs.
  EXPECT_EQ(SQLTabs().size(), 4);
  Settle();
  EXPECT_EQ(SQLTabs(), (QList<TQuenlorSQLViewModel*>{tabs[1], tabs[2]}));
  EXPECT_TRUE(Dialogs.Done());
  EXPECT_EQ(Dialogs.Unexpected, 0);
}

TEST_F(CommandHandlersTest, CloseFromTheTabStripClosesTheClickedTabNotTheSelectedOne) {
  MakeTabs(3);
  const QList<TQuenlorSQLViewModel*> tabs = SQLTabs();
  tabs[2]->SetSelected(true);
  Model->SetLastPopupTab(SheetOf(tabs[0]));
  Model->SQLCommands()->acCloseSQLTabFromTabExecute(nullptr);
  EXPECT_EQ(SQLTabs().size(), 3);
  Settle();
  EXPECT_EQ(SQLTabs(), (QList<TQuenlorSQLViewModel*>{tabs[1], tabs[2]}));

  // The selected tab's own command, answered No to the question: it goes without saving.
  tabs[2]->SetSQL(QStringLiteral("select 'draft'"));
  Model->SetSelectedViewModel(tabs[2]);
  Dialogs.Add(ChooseOption(QStringLiteral("No")));
  Model->SQLCommands()->acCloseSQLTabExecute(nullptr);
  Settle();
  EXPECT_EQ(SQLTabs(), (QList<TQuenlorSQLViewModel*>{tabs[1]}));
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(CommandHandlersTest, OpeningAnOpenScriptReloadsItsTabAfterAskingAboutUnsavedText) {
  const QString first = Folders.WriteFile(QStringLiteral("first.sql"), "select 1;");
  const QString second = Folders.WriteFile(QStringLiteral("second.sql"), "select 2;");
  Model->SQLCommands()->OpenSQLScript(first);
  ASSERT_EQ(SQLTabs().size(), 1);
  TQuenlorSQLViewModel* tab = SQLTabs().first();
  EXPECT_EQ(tab->SQL(), QStringLiteral("select 1;"));

  // Changed on disk: opening it again reads it into the same tab.
  Folders.WriteFile(QStringLiteral("first.sql"), "select 11;");
  Model->SQLCommands()->NewSQLTab();
  Model->SQLCommands()->OpenSQLScript(first);
  ASSERT_EQ(SQLTabs().size(), 2);
  EXPECT_EQ(tab->SQL(), QStringLiteral("select 11;"));
  EXPECT_TRUE(tab->Selected());

  // Unsaved text is asked about; Cancel keeps it.
  tab->SetSQL(QStringLiteral("select 'mine'"));
  Dialogs.Add(ChooseOption(QStringLiteral("Cancel")));
  Model->SQLCommands()->OpenSQLScript(first);
  EXPECT_EQ(tab->SQL(), QStringLiteral("select 'mine'"));
  EXPECT_TRUE(Dialogs.Done());

  // Another script goes into the empty tab, not a third one.
  Model->SQLCommands()->OpenSQLScript(second);
  ASSERT_EQ(SQLTabs().size(), 2);
  EXPECT_EQ(SQLTabs()[1]->SQL(), QStringLiteral("select 2;"));
}

TEST_F(CommandHandlersTest, CloneRecordCopiesEveryValueButTheRowid) {
  const QString file = MakeDatabase(QStringLiteral("clone.db"));
  Model->DatabaseCommands()->OpenDatabase(file);
  TDLSQLiteDatabaseExt* db = Connection(QStringLiteral("clone"));
  db->Execute(QStringLiteral("create table p(id integer primary key, name text, price real, data blob);"
                             "insert into p values (7, 'pear', 1.5, x'00ff'), (40, 'fig', 2, null);"));
  TDLTable table;
  table.SetDatabase(db);
  table.SetTableName(QStringLiteral("p"));
  table.Open();
  TDataSource source;
  source.SetDataSet(&table);
  TDroqDBGrid grid;
  grid.SetDataSource(&source);
  Model->SetCurrentGrid(&grid);

  Model->RowCommands()->acCloneRecordExecute(nullptr);
  ASSERT_EQ(table.State(), dsInsert);
  EXPECT_TRUE(table.FieldByName(QStringLiteral("id"))->IsNull());
  EXPECT_EQ(table.FieldByName(QStringLiteral("name"))->Value().toString(), QStringLiteral("pear"));
  EXPECT_EQ(table.FieldByName(QStringLiteral("price"))->Value().toDouble(), 1.5);
  table.Post();
  EXPECT_EQ(db->GetRecordCount(QStringLiteral("select * from p where id = 41 and name = 'pear' and price = 1.5 "
                                               "and data = x'00ff'")),
            1);
}

TEST_F(CommandHandlersTest, ASavepointNameIsOneNameWhateverItHolds) {
  Model->DatabaseCommands()->OpenDatabase(MakeDatabase(QStringLiteral("sp.db")));
  TDLSQLiteDatabaseExt* db = Connection(QStringLiteral("sp"));
  for (const QString name : {QStringLiteral("a b"), QStringLiteral("\"x\" = 0; DELETE FROM t; --\"")}) {
    Dialogs.Add(TypeText(name));
    Model->DatabaseCommands()->acSavepointExecute(nullptr);
    EXPECT_TRUE(db->GetInTransaction()) << qPrintable(name);
    ASSERT_EQ(db->SavepointCount(), 1) << qPrintable(name);
    EXPECT_EQ(db->GetRecordCount(QStringLiteral("select * from t")), 2);
    // The engine knows it by exactly that name.
    db->Execute(QStringLiteral("RELEASE ") + QuoteRawIdentifier(name));
    EXPECT_FALSE(db->GetInTransaction());
  }
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(CommandHandlersTest, CommentTogglesTheSelectedLinesInOneUndoStep) {
  struct TCase {
    QString Text;
    int FromLine, ToLine;
    QString Expected;
  };
  const TCase cases[] = {
      {QStringLiteral("select 1\nselect 2\nselect 3"), 0, 1, QStringLiteral("--select 1\n--select 2\nselect 3")},
      // The first line decides: commented, so every line loses its mark (a line without one stays).
      {QStringLiteral("  --a\nb\n--c"), 0, 2, QStringLiteral("  a\nb\nc")},
      // The first lacks it: every line gets one, also those that had one.
      {QStringLiteral("a\n--b"), 0, 1, QStringLiteral("--a\n----b")},
      // No selection: the caret's line.
      {QStringLiteral("a\nb"), 1, -1, QStringLiteral("a\n--b")},
  };
  TDroqSQLEditor memo;
  Model->SetActiveControl(&memo);
  for (const TCase& c : cases) {
    memo.SetText(c.Text);
    if (c.ToLine < 0)
      memo.setCursorPosition(c.FromLine, 0);
    else
      memo.setSelection(c.FromLine, 0, c.ToLine, 1);
    Model->SQLCommands()->acCommentTextExecute(nullptr);
    EXPECT_EQ(memo.Text(), c.Expected) << qPrintable(c.Text);
    memo.undo();
    EXPECT_EQ(memo.Text(), c.Text);
  }
}

TEST_F(CommandHandlersTest, ABurstOfExecutedStatementsRecomputesTheCommandStatesOnce) {
  Settle();
  const int before = Model->EnableActionsRuns();
  for (const char* sql : {"insert into t values (1)", "-- note\n/* x */ ROLLBACK", "alter table t add b"})
    Model->ObjectCommands()->AfterExecuteSQL(nullptr, QString::fromLatin1(sql));
  EXPECT_EQ(Model->EnableActionsRuns(), before);
  Settle();
  EXPECT_EQ(Model->EnableActionsRuns(), before + 1);
}
