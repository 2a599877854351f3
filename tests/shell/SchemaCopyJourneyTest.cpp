// Copying a table from one open database to another through the tree, as the user does: Ctrl+C on
// the table, a click on the other database, Ctrl+V; the copy asks about what the table's triggers and
// foreign keys name that the other database lacks, before it writes anything.

#include "ClipObjects.h"
#include "CommandIds.h"
#include "DatabaseCommands.h"
#include "DialogAnswers.h"
#include "MainWindowFixtures.h"
#include "MetadataList.h"
#include "SQLite3.Metadata.h"
#include "SchemaTreeView.h"
#include "SessionFixtures.h"
#include "TestSupport.h"
#include "UI.Actions.h"
#include "ViewForm.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QTest>

namespace {

class SchemaCopyJourneyTest : public MainWindowTest {};

TEST_F(SchemaCopyJourneyTest, ACopyAsksAboutTriggersAndKeysThatNameTablesLeftBehind) {
  StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
  ASSERT_TRUE(ViewModel && Panel);
  TTempDatabase a(QStringLiteral("a.db"));
  a.Exec(QStringLiteral("create table audit(x); create table parent(id integer primary key);"
                        "create table child(id integer primary key, p integer references parent(id), v);"
                        "create trigger child_ai after insert on child begin insert into audit values (new.id); end;"
                        "insert into parent values (1); insert into child values (1, 1, 'one'), (2, 1, 'two');"));
  TTempDatabase b(QStringLiteral("b.db"));
  b.Exec(QStringLiteral("create table other(x)"));
  ViewModel->DatabaseCommands()->OpenDatabase(b.FileName());
  ViewModel->DatabaseCommands()->OpenDatabase(a.FileName());
  ASSERT_TRUE(WaitFor([&] { return ViewModel->CurrentMetadata() && ViewModel->CurrentMetadata()->AliasName() == QLatin1String("a"); }));

  // The keys reach the commands of the active window's focused tree.
  Panel->Form()->activateWindow();
  QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs);
  SelectTableInTree(QStringLiteral("child"));
  TSchemaTreeList* list = Panel->TreeView()->TreeView();
  list->setFocus();
  QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
  ASSERT_TRUE(WaitFor([] {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasFormat(ClipObjectsMimeType());
  }));
  TDLSQLiteMetadata* target = ViewModel->MetadataList()->FindAlias(QStringLiteral("b"));
  ASSERT_NE(target, nullptr);
  TSchemaTreeNode* node = Panel->TreeView()->FindNode(target);
  ASSERT_NE(node, nullptr);
  list->scrollTo(Panel->TreeView()->IndexOf(node));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                    list->visualRect(Panel->TreeView()->IndexOf(node)).center());
  ASSERT_TRUE(WaitFor([&] { return ViewModel->CurrentMetadata() == target; }));
  TDroqAction* paste = ViewModel->Actions()->GetItemByName(Cmd::acPasteItem);
  ASSERT_NE(paste, nullptr);
  // The tree owns the key once the commands followed the click.
  ASSERT_TRUE(WaitFor([&] { return paste->Enabled() && paste->Shortcut() != 0; }));

  // Yes to the copy, then the answer to the question about what the copy would name. A modal form
  // may leave the window without its focus: the user clicks the database again.
  const auto pasteAnswering = [&](const QString& Answer, QString& Question) {
    Panel->Form()->activateWindow();
    QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs);
    list->scrollTo(Panel->TreeView()->IndexOf(node));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(Panel->TreeView()->IndexOf(node)).center());
    ASSERT_TRUE(WaitFor([&] { return list->hasFocus() && paste->Enabled() && paste->Shortcut() != 0; }));
    TDialogAnswers dialogs;
    QStringList prompts;
    dialogs.Add(ChooseOption(QStringLiteral("Yes")));
    dialogs.Add(ChooseOption(Answer, &prompts));
    QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return dialogs.Done(); }));
    EXPECT_EQ(dialogs.Unexpected, 0);
    Question = prompts.join(u'\n');
  };

  QString question;
  pasteAnswering(QStringLiteral("Cancel"), question);
  EXPECT_TRUE(question.contains(QStringLiteral("Trigger child_ai of child names audit"))) << qPrintable(question);
  EXPECT_TRUE(question.contains(QStringLiteral("Foreign key (p) of child references parent"))) << qPrintable(question);
  EXPECT_EQ(FileColumn(b.FileName(), QStringLiteral("select name from sqlite_master order by name")),
            QStringList({"other"}));

  pasteAnswering(QStringLiteral("No"), question);
  // The rows arrive; the copy names nothing b lacks, so it takes new rows.
  EXPECT_EQ(FileColumn(b.FileName(), QStringLiteral("select group_concat(id || v, ' ') from child")),
            QStringList({"1one 2two"}));
  EXPECT_EQ(FileColumn(b.FileName(), QStringLiteral("select count(*) from sqlite_master where type = 'trigger'")),
            QStringList({"0"}));
  EXPECT_EQ(FileColumn(b.FileName(), QStringLiteral("select count(*) from pragma_foreign_key_list('child')")),
            QStringList({"0"}));
  EXPECT_EQ(FileColumn(b.FileName(), QStringLiteral("insert into child values (3, 9, 'three') returning id")),
            QStringList({"3"}));
  // The source keeps its own.
  EXPECT_EQ(FileColumn(a.FileName(), QStringLiteral("select count(*) from sqlite_master where type = 'trigger'")),
            QStringList({"1"}));
}

} // namespace
